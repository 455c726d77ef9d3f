// "ｷｰ設定": one row per player and move, its first key, second key and pad
// control. Click a cell and press the key (or the pad's button) to bind it;
// Esc gives up the wait. A key bound elsewhere moves here and a note says from
// where. The bindings are the window's once the dialog ends with OK.
#pragma once

#include <QDialog>

#include "app/keymap.h"
#include "input/key_bindings.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace knl {

class KeySettingsDialog final : public QDialog {
 public:
  enum Column { kFirstKey, kSecondKey, kPad, kColumns };

  KeySettingsDialog(const KeyBindings& bindings, ScanCodes scan_codes, QWidget* parent);
  ~KeySettingsDialog() override;

  const KeyBindings& Bindings() const { return bindings_; }
  static int RowOf(int player, Move move) { return player * kMoveCount + static_cast<int>(move); }

  // What a click on a cell does: waits there for a key, or a pad's button.
  void Wait(int row, int column);
  bool Waiting() const { return waiting_row_ >= 0; }
  // A pad's press while the dialog is open; true when it bound it.
  bool PadPressed(int player, PadButton button);

  QTableWidget* Table() const { return table_; }
  QLabel* Note() const { return note_; }
  QPushButton* DefaultsButton() const { return defaults_; }
  QPushButton* LaptopButton() const { return laptop_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply(const KeyBindings& bindings, const QString& note);
  void ShowCells();
  void StopWaiting();
  void KeyPressed(PhysicalKey key);

  KeyBindings bindings_;
  ScanCodes scan_codes_;
  QTableWidget* table_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* defaults_ = nullptr;
  QPushButton* laptop_ = nullptr;
  int waiting_row_ = -1;
  int waiting_column_ = -1;
};

}  // namespace knl
