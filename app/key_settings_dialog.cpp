#include "app/key_settings_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace knl {
namespace {

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

constexpr char kWaitForKey[] = "press a key (Esc: keep)";
constexpr char kWaitForButton[] = "press a pad button (Esc: keep)";

}  // namespace

KeySettingsDialog::KeySettingsDialog(const KeyBindings& bindings, ScanCodes scan_codes, QWidget* parent)
    : QDialog(parent), bindings_(bindings), scan_codes_(scan_codes) {
  setWindowTitle(QString::fromUtf8("ｷｰ設定"));
  table_ = new QTableWidget(2 * kMoveCount, kColumns, this);
  table_->setHorizontalHeaderLabels({"Key", "Second key", "Pad"});
  QStringList rows;
  for (int p = 0; p < 2; ++p)
    for (int m = 0; m < kMoveCount; ++m)
      rows << QString("%1P %2").arg(p + 1).arg(MoveCaption(static_cast<Move>(m)));
  table_->setVerticalHeaderLabels(rows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->setMinimumSize(460, 400);
  connect(table_, &QTableWidget::cellClicked, this, [this](int row, int column) { Wait(row, column); });

  note_ = new QLabel(this);
  note_->setWordWrap(true);
  defaults_ = new QPushButton(QString::fromUtf8("初期設定"), this);
  laptop_ = new QPushButton(QString::fromUtf8("ﾉｰﾄPC"), this);
  defaults_->setAutoDefault(false);
  laptop_->setAutoDefault(false);
  connect(defaults_, &QPushButton::clicked, this,
          [this] { Apply(KeyBindings::Defaults(), "The default keys: Player 1 on the keypad."); });
  connect(laptop_, &QPushButton::clicked, this,
          [this] { Apply(KeyBindings::Laptop(), "Player 1 on the arrows and J K L I."); });
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* presets = new QHBoxLayout;
  presets->addWidget(defaults_);
  presets->addWidget(laptop_);
  presets->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(note_);
  layout->addLayout(presets);
  layout->addWidget(box);
  ShowCells();
  // While a cell waits, its key must reach the dialog before any button or
  // the table takes it as a shortcut or a move of the focus.
  qApp->installEventFilter(this);
}

KeySettingsDialog::~KeySettingsDialog() {
  qApp->removeEventFilter(this);
}

void KeySettingsDialog::ShowCells() {
  for (int p = 0; p < 2; ++p) {
    for (int m = 0; m < kMoveCount; ++m) {
      const Move move = static_cast<Move>(m);
      const int row = RowOf(p, move);
      for (int slot = 0; slot < kKeySlots; ++slot) {
        const bool waits = row == waiting_row_ && slot == waiting_column_;
        table_->setItem(
            row, slot,
            new QTableWidgetItem(waits ? kWaitForKey : Text(LabelOf(bindings_.Key(p, move, slot)))));
      }
      const bool waits = row == waiting_row_ && waiting_column_ == kPad;
      table_->setItem(
          row, kPad, new QTableWidgetItem(waits ? kWaitForButton : ButtonCaption(bindings_.Button(p, move))));
    }
  }
}

void KeySettingsDialog::Apply(const KeyBindings& bindings, const QString& note) {
  bindings_ = bindings;
  waiting_row_ = waiting_column_ = -1;
  note_->setText(note);
  ShowCells();
}

void KeySettingsDialog::Wait(int row, int column) {
  if (row < 0 || row >= 2 * kMoveCount || column < 0 || column >= kColumns) return;
  waiting_row_ = row;
  waiting_column_ = column;
  ShowCells();
}

void KeySettingsDialog::StopWaiting() {
  waiting_row_ = waiting_column_ = -1;
  ShowCells();
}

void KeySettingsDialog::KeyPressed(PhysicalKey key) {
  const int player = waiting_row_ / kMoveCount;
  const Move move = static_cast<Move>(waiting_row_ % kMoveCount);
  if (waiting_column_ == kPad) {
    note_->setText("A pad button, please: keys go in the first two columns.");
    return;
  }
  if (key == 0) {
    note_->setText("That key stays with the window (menus, F2, F3, F4); choose another.");
    return;
  }
  const std::string moved = bindings_.Bind(player, move, waiting_column_, key);
  note_->setText(Text(moved.empty() ? LabelOf(key) + " is " + PlaceName(player, move) : moved));
  StopWaiting();
}

bool KeySettingsDialog::PadPressed(int player, PadButton button) {
  if (waiting_column_ != kPad || waiting_row_ / kMoveCount != player) return false;
  const Move move = static_cast<Move>(waiting_row_ % kMoveCount);
  const std::string moved = bindings_.BindButton(player, move, button);
  note_->setText(
      Text(moved.empty() ? std::string(ButtonCaption(button)) + " is " + PlaceName(player, move) : moved));
  StopWaiting();
  return true;
}

bool KeySettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!Waiting() || !widget || widget->window() != this) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();  // no shortcut fires while a cell waits: the key is its
    return true;
  }
  if (key->key() == Qt::Key_Escape) {
    note_->clear();
    StopWaiting();
  } else if (!key->isAutoRepeat()) {
    KeyPressed(PhysicalKeyOf(*key, scan_codes_));
  }
  return true;
}

}  // namespace knl
