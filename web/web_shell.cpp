#include "web/web_shell.h"

#include <emscripten.h>

namespace knl::web {
namespace {

// The page's script (knl.js) keeps the canvas, the menu bar, the timers and the dialog.
EM_JS(void, JsShow, (const std::uint8_t* rgba, int width, int height),
      { KNL.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, JsSync,
      (int timer1, int timer2, int begin, int setc, int setp1, int setp2, int com, int player1, int player2),
      {
        KNL.sync({
          timer1 : timer1,
          timer2 : timer2,
          begin : begin,
          setc : setc,
          setp1 : setp1,
          setp2 : setp2,
          com : com,
          player1 : player1,
          player2 : player2
        });
      });
EM_ASYNC_JS(void, JsShowMessage, (const char* text, const char* title),
            { await KNL.showMessage(UTF8ToString(text), UTF8ToString(title)); });
EM_JS(void, JsQuit, (), { KNL.quit(); });
EM_JS(void, JsCaption, (const char* caption), { KNL.caption(UTF8ToString(caption)); });

template <std::size_t N>
int Bits(const bool (&checks)[N]) {
  int bits = 0;
  for (std::size_t i = 0; i < N; ++i) bits |= checks[i] ? 1 << i : 0;
  return bits;
}

}  // namespace

void WebShell::Show() {
  if (!main_ || main_->Pixels().empty()) return;
  const std::vector<Rgb>& pixels = main_->Pixels();
  rgba_.resize(pixels.size() * 4);
  std::uint8_t* out = rgba_.data();
  for (const Rgb p : pixels) {
    *out++ = static_cast<std::uint8_t>(p >> 16);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p);
    *out++ = 255;
  }
  JsShow(rgba_.data(), main_->Width(), main_->Height());
}

void WebShell::ShowCaption(const std::string& caption) {
  JsCaption(caption.c_str());
}

void WebShell::Present() {
  Show();
  // The browser paints only between handlers, so the page yields to it for the flash.
  const double hold_ms = flash_.Present(emscripten_get_now());
  if (hold_ms > 0) emscripten_sleep(static_cast<unsigned>(hold_ms));
}

void WebShell::Sync(const Controls& c) {
  JsSync(c.Timer1, c.Timer2, c.begin, c.setc, c.setp1, c.setp2, Bits(c.com), Bits(c.player1),
         Bits(c.player2));
}

void WebShell::ShowMessage(const std::string& text, const std::string& title) {
  if (before_modal_) before_modal_();
  Show();
  JsShowMessage(text.c_str(), title.c_str());
  flash_.BeginHandler();
}

void WebShell::Quit() {
  JsQuit();
}

}  // namespace knl::web
