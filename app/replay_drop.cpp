// A replay file dropped on the window plays, as one opened from the menu.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/window.h"

namespace knl {
namespace {

// The one local .knlr file a drop carries, or "".
QString DroppedReplay(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile() || !url.toLocalFile().endsWith(".knlr", Qt::CaseInsensitive)) return {};
  return url.toLocalFile();
}

}  // namespace

void FrmKNL::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedReplay(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FrmKNL::dropEvent(QDropEvent* event) {
  const QString file = DroppedReplay(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  if (replays_) replays_->Play(file.toStdString());
}

}  // namespace knl
