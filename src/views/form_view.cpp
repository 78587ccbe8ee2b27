/*
 * Renders a TaskDialog's DialogScreen as a Qt dialog and acts as its user-interface host. Build
 * lays out one widget per control id, with an optional label and unit, in nested group grids. Push
 * copies the form state into the widgets, and Pull copies the editable widgets back. Every user
 * action, timer tick and the close box go through RunProcedure, which pulls, runs the dialog's
 * handler, pushes, and closes the window once the dialog has ended. During a procedure, messages,
 * questions, file choosers and child dialogs are shown from here with the arrow cursor, while a
 * busy line or a small opening window reports progress.
 */
#include "views/form_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "views/input_view.h"
#include "views/qt_event_pump.h"
#include "views/qt_ui.h"

namespace korvin {

namespace {

constexpr int kFieldMinimumWidth = 80;
constexpr int kButtonMinimumWidth = 96;
// Added to the current weight and capped at 900, so a Normal (400) font becomes 700.
constexpr int kBoldWeightGrowth = 300;
constexpr int kGroupSpacing = 8;
// The smallest screen a dialog must fit, less room for a task bar.
constexpr int kSmallestScreenWidth = 1366;
constexpr int kSmallestScreenHeight = 768;
// The scrolling bound is 768 - 48 = 720 pixels high.
constexpr int kTaskbarAllowance = 48;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// The wait cursor of the whole program. Busy procedures and the questions asked in them nest; the
// innermost decides: a busy procedure shows the wait cursor, a message, chooser or dialog that
// waits for the user the arrow.
std::vector<bool>& CursorStates() {
  static std::vector<bool> states;
  return states;
}

void ApplyWaitCursor() {
  // Records whether this code has set an override cursor, so that at most one is set at any stack
  // depth and each is restored once. For example, the stack [true, false] restores the cursor, and
  // pushing true again sets it again.
  static bool shown = false;
  const bool wanted = !CursorStates().empty() && CursorStates().back();
  if (wanted && !shown) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!wanted && shown) QApplication::restoreOverrideCursor();
  shown = wanted;
}

void PushCursorState(bool wait) {
  CursorStates().push_back(wait);
  ApplyWaitCursor();
}

void PopCursorState() {
  // Popping an empty stack is tolerated; the cursor is only reapplied.
  if (!CursorStates().empty()) CursorStates().pop_back();
  ApplyWaitCursor();
}

// Gives the arrow back while the user is asked something during a busy procedure.
class CursorPause {
 public:
  CursorPause() { PushCursorState(false); }
  ~CursorPause() { PopCursorState(); }
  CursorPause(const CursorPause&) = delete;
  CursorPause& operator=(const CursorPause&) = delete;
};

void MakeReadOnlyLook(QWidget* field) {
  // Read-only fields show the window's colour behind their text, the classic read-only look.
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  field->setPalette(palette);
}

void ApplyFont(QWidget* widget, const ControlSpec& declared, bool isLabel = false) {
  // A label turns bold with kBold or kBoldLabel; a control turns bold only with kBold.
  const bool bold = declared.Has(control::kBold) || (isLabel && declared.Has(control::kBoldLabel));
  // Nothing to change, so the inherited font is left untouched.
  if (!bold && !declared.Has(control::kItalic)) return;
  QFont font = widget->font();
  if (bold) {
    font.setWeight(static_cast<QFont::Weight>(std::min(font.weight() + kBoldWeightGrowth, 900)));
  }
  if (declared.Has(control::kItalic)) font.setItalic(true);
  widget->setFont(font);
}

// A field or list with a label of its own takes three grid columns: label, control, unit.
bool TakesLabelColumns(const ControlSpec& declared) {
  // A cell control occupies only its own grid cell and gets no label.
  if (declared.Has(control::kCell)) return false;
  return declared.kind == ControlKind::kField || declared.kind == ControlKind::kList ||
         declared.kind == ControlKind::kProgress;
}

std::string FilterText(const FileChooserSpec& chooser) {
  std::string filter(chooser.filterName);
  // A name that already carries a pattern in parentheses is kept as it is. Otherwise the pattern
  // is appended: "Reports" with "*.csv" gives "Reports (*.csv)".
  if (filter.find('(') == std::string::npos) filter += " (" + std::string(chooser.pattern) + ")";
  return filter;
}

}  // namespace

FormView::FormView(TaskDialog& dialog, QtEventPump* pump, QWidget* parent)
    : QDialog(parent), dialog_(dialog), pump_(pump) {
  setWindowTitle(Text(dialog.screen().title()));
  setModal(true);
  // CustomizeWindowHint with no title-bar hints leaves a window without a title bar.
  if (dialog.screen().flags() & dialogflag::kNoTitleBar) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
  }
  // The widgets exist before Attach hands this view to the dialog, and Push fills them from the
  // form before the first show.
  Build();
  dialog_.Attach(*this);
  Push();
}

FormView::~FormView() {
  for (auto& [id, timer] : timers_) timer->stop();
  // A view destroyed while busy still pops its cursor entry, which keeps the shared stack
  // balanced.
  if (busy_) PopCursorState();
  // The opening window belongs to the parent widget, not to this view, so it is deleted here.
  delete openingWindow_;
}

void FormView::Run(TaskDialog& dialog, QtEventPump* pump, QWidget* parent, Ui* uiOverride) {
  FormView view(dialog, pump, parent);
  view.SetUiOverride(uiOverride);
  // The open handler runs before exec. A dialog that ends while opening is never shown, and its
  // progress goes to the opening window (see ShowBusy).
  view.RunProcedure([&] { dialog.RunOpen(); });
  if (dialog.ended()) return;
  view.exec();
}

void FormView::Build() {
  const DialogScreen& screen = dialog_.screen();
  // One slot per control id. labels_ and units_ stay null for controls without a label or unit,
  // and Push checks for that.
  widgets_.assign(screen.size(), nullptr);
  labels_.assign(screen.size(), nullptr);
  units_.assign(screen.size(), nullptr);

  std::map<std::string, QGridLayout*> grids;
  std::map<std::string, int> nextRow;
  std::map<std::string, bool> onlyButtons;
  auto* top = new QGridLayout;
  top->setSpacing(kGroupSpacing);
  // Groups beside the frame, top-aligned; only when the dialog has any.
  QVBoxLayout* beside = nullptr;
  // Groups are taken in screen order, so a nested group's parent must come earlier; grids.at
  // throws std::out_of_range for an unknown id.
  for (const GroupSpec& group : screen.groups()) {
    QWidget* box = nullptr;
    if (group.caption.empty()) {
      box = new QWidget(this);
    } else {
      box = new QGroupBox(Text(group.caption), this);
    }
    auto* grid = new QGridLayout(box);
    // A captionless group is a plain widget with a margin-free grid, so it lines up with its
    // neighbours.
    if (group.caption.empty()) grid->setContentsMargins(0, 0, 0, 0);
    grids[group.id] = grid;
    nextRow[group.id] = 0;
    onlyButtons[group.id] = true;
    if (group.besideFrame) {
      if (beside == nullptr) {
        beside = new QVBoxLayout;
        beside->setSpacing(kGroupSpacing);
      }
      beside->addWidget(box);
    } else {
      QGridLayout* holder = group.parent.empty() ? top : grids.at(group.parent);
      holder->addWidget(box, group.row, group.column, group.rowSpan, group.columnSpan);
    }
  }
  // The stretch keeps the side groups at the top.
  if (beside != nullptr) beside->addStretch(1);
  for (const ControlSpec& c : screen.controls()) {
    // A group counts as buttons-only until any non-button control names it.
    if (c.kind != ControlKind::kButton) onlyButtons[c.group] = false;
  }

  std::map<std::string, QButtonGroup*> radioGroups;
  for (size_t id = 0; id < screen.size(); ++id) {
    const ControlSpec& c = screen[id];
    QGridLayout* grid = grids.at(c.group);
    int& next = nextRow[c.group];
    // A control with a negative row takes the group's next free row. For example, row 0 span 1 and
    // then row 1 span 2 leave next at 3.
    const int row = c.row >= 0 ? c.row : next;
    // A span below 1 counts as 1.
    const int rowSpan = std::max(c.rowSpan, 1);
    next = std::max(next, row + rowSpan);
    // A row of buttons stands at the right, after a stretching empty column.
    const int column = onlyButtons[c.group] ? c.column + 1 : c.column;
    if (onlyButtons[c.group]) grid->setColumnStretch(0, 1);

    QWidget* widget = MakeWidget(id);
    widgets_[id] = widget;
    if (c.kind == ControlKind::kRadio) {
      // One QButtonGroup per control group, so radios in different groups never uncheck each
      // other.
      QButtonGroup*& buttons = radioGroups[c.group];
      if (buttons == nullptr) buttons = new QButtonGroup(this);
      buttons->addButton(static_cast<QRadioButton*>(widget));
    }
    const Qt::Alignment cellAlignment =
        c.Has(control::kCentred) ? Qt::AlignCenter : Qt::Alignment();
    // A labelled control uses three columns. A list at column 0 with columnSpan 2 puts its label
    // in column 0, the list in columns 1–2 and its unit in column 3.
    if (TakesLabelColumns(c)) {
      auto* label = new QLabel(Text(c.label), this);
      ApplyFont(label, c, true);
      labels_[id] = label;
      auto* unit = new QLabel(this);
      units_[id] = unit;
      grid->addWidget(label, row, column, rowSpan, 1);
      grid->addWidget(widget, row, column + 1, rowSpan, c.columnSpan);
      grid->addWidget(unit, row, column + 1 + c.columnSpan, rowSpan, 1);
    } else {
      grid->addWidget(widget, row, column, rowSpan, c.columnSpan, cellAlignment);
      // A cell field gets a unit label only when its spec names a unit. Push then fills the unit
      // text from the state.
      if (c.kind == ControlKind::kField && c.Has(control::kCell) && !c.unit.empty()) {
        auto* unit = new QLabel(this);
        units_[id] = unit;
        grid->addWidget(unit, row, column + c.columnSpan, rowSpan, 1);
      }
    }
  }

  auto* outer = new QVBoxLayout(this);
  auto* layout = new QHBoxLayout;
  outer->addLayout(layout);
  // The progress line of a busy procedure; hidden, it takes no room.
  busyLine_ = new QLabel(this);
  busyLine_->hide();
  outer->addWidget(busyLine_);
  QWidget* form = nullptr;
  // A frame, or a plain widget when only kScrolls is set, carries the grid. With kScrolls set,
  // either one is wrapped in the scroll area below.
  if (screen.flags() & dialogflag::kFramed) {
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setLayout(top);
    form = frame;
  } else if (screen.flags() & dialogflag::kScrolls) {
    form = new QWidget(this);
    form->setLayout(top);
  }
  // With neither flag, the grid goes straight into the row.
  if (form == nullptr) {
    layout->addLayout(top);
  } else if (screen.flags() & dialogflag::kScrolls) {
    layout->addWidget(Scrolling(form, beside));
  } else {
    layout->addWidget(form);
  }
  // Side groups follow the form in the horizontal row, so they stand to its right.
  if (beside != nullptr) layout->addLayout(beside);
}

QScrollArea* FormView::Scrolling(QWidget* form, QLayout* beside) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(form);
  // The window fits the smallest screen the program is made for (and no taller than the
  // screen it is on); the form takes its full width when that fits, and scrolls up and down.
  QSize fits(kSmallestScreenWidth, kSmallestScreenHeight - kTaskbarAllowance);
  // screen() can be null before the window is placed; then the 720-pixel bound stands alone.
  if (const QScreen* shown = screen()) {
    fits.setHeight(std::min(fits.height(), shown->availableGeometry().height()));
  }
  const QSize formSize = form->sizeHint();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The dialog's own margins and its top layout's margins both use up screen room.
  const QMargins margins = contentsMargins() + layout()->contentsMargins();
  const int besideWidth = beside == nullptr ? 0 : beside->sizeHint().width() + layout()->spacing();
  const int chrome = margins.left() + margins.right() + besideWidth;
  const int height = std::min(formSize.height(), fits.height() - margins.top() - margins.bottom());
  // Example: a form 1500 wide with a 16-pixel bar and 40 pixels of chrome gives min(1516, 1326) =
  // 1326. A 900-high form with 22 pixels of vertical margins gives min(900, 698) = 698.
  scroll->setMinimumSize(std::min(formSize.width() + bar, fits.width() - chrome), height);
  // The window may never grow beyond the screen bound, even when the user resizes it.
  setMaximumSize(fits);
  return scroll;
}

QWidget* FormView::MakeWidget(size_t id) {
  const ControlSpec& c = dialog_.screen()[id];
  QWidget* widget = nullptr;
  switch (c.kind) {
    case ControlKind::kField: {
      auto* field = new QLineEdit(this);
      // kFixedWidth pins the width only when a width is given. Otherwise the width is a minimum,
      // 80 by default.
      if (c.Has(control::kFixedWidth) && c.width > 0) {
        field->setFixedWidth(c.width);
      } else {
        field->setMinimumWidth(c.width > 0 ? c.width : kFieldMinimumWidth);
      }
      if (!c.Has(control::kEditable)) {
        field->setReadOnly(true);
        // A read-only field takes no focus, so Tab skips it.
        field->setFocusPolicy(Qt::NoFocus);
        MakeReadOnlyLook(field);
      }
      if (c.Has(control::kCentred)) field->setAlignment(Qt::AlignCenter);
      // The pushing_ guard keeps Push's own updates from running the change handler. The same
      // pattern is used for checks, lists and radios.
      connect(field, &QLineEdit::textEdited, this, [this, id] {
        if (!pushing_) RunProcedure([this, id] { dialog_.RunChanged(id); });
      });
      widget = field;
      break;
    }
    case ControlKind::kText: {
      auto* text = new QPlainTextEdit(this);
      text->setReadOnly(!c.Has(control::kEditable));
      text->setTabChangesFocus(true);
      if (c.width > 0) text->setMinimumWidth(c.width);
      if (c.height > 0) text->setMinimumHeight(c.height);
      if (!c.Has(control::kEditable)) MakeReadOnlyLook(text);
      widget = text;
      break;
    }
    case ControlKind::kCheck: {
      auto* box = new QCheckBox(Text(c.label), this);
      connect(box, &QCheckBox::clicked, this, [this, id] {
        if (!pushing_) RunProcedure([this, id] { dialog_.RunChanged(id); });
      });
      widget = box;
      break;
    }
    case ControlKind::kList: {
      auto* list = new QComboBox(this);
      list->setMinimumWidth(c.width > 0 ? c.width : kFieldMinimumWidth);
      list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      // activated fires only for a user choice, not for setCurrentIndex.
      connect(list, &QComboBox::activated, this, [this, id] {
        if (!pushing_) RunProcedure([this, id] { dialog_.RunChanged(id); });
      });
      widget = list;
      break;
    }
    case ControlKind::kRadio: {
      // A cell radio carries no text of its own.
      auto* radio = new QRadioButton(c.Has(control::kCell) ? QString() : Text(c.label), this);
      connect(radio, &QRadioButton::clicked, this, [this, id] {
        if (!pushing_) RunProcedure([this, id] { dialog_.RunChanged(id); });
      });
      widget = radio;
      break;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(Text(c.label), this);
      button->setMinimumWidth(kButtonMinimumWidth);
      // With auto-default off, Enter never presses whichever button has focus; keyPressEvent
      // handles Enter instead.
      button->setAutoDefault(false);
      button->setDefault(c.Has(control::kDefault));
      connect(button, &QPushButton::clicked, this,
              [this, id] { RunProcedure([this, id] { dialog_.RunPress(id); }); });
      widget = button;
      break;
    }
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(true);
      if (c.width > 0) bar->setMinimumWidth(c.width);
      widget = bar;
      break;
    }
    case ControlKind::kPicture: {
      auto* picture = new QLabel(this);
      picture->setFrameShape(QFrame::Box);
      picture->setFrameShadow(QFrame::Sunken);
      picture->setScaledContents(true);
      // A fixed size is set only when both sides are given; scaled contents stretch the picture to
      // fit it.
      if (c.width > 0 && c.height > 0) picture->setFixedSize(c.width, c.height);
      widget = picture;
      break;
    }
    case ControlKind::kHeading: {
      // kRule turns the heading into a plain horizontal line with no text.
      if (c.Has(control::kRule)) {
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        if (c.width > 0) rule->setMinimumWidth(c.width);
        widget = rule;
        break;
      }
      auto* heading = new QLabel(Text(c.label), this);
      if (c.Has(control::kCentred)) heading->setAlignment(Qt::AlignCenter);
      // When kCentred and kAlignRight are both set, right alignment wins because it is applied
      // last.
      if (c.Has(control::kAlignRight)) heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      widget = heading;
      break;
    }
  }
  ApplyFont(widget, c);
  return widget;
}

void FormView::Push() {
  // Stays true through every widget update, so signals raised by these updates run no change
  // handler.
  pushing_ = true;
  const DialogScreen& screen = dialog_.screen();
  const Form& form = dialog_.form();
  std::map<QButtonGroup*, bool> anyChecked;
  for (size_t id = 0; id < screen.size(); ++id) {
    const ControlSpec& c = screen[id];
    const ControlState& s = form[id];
    QWidget* widget = widgets_[id];
    switch (c.kind) {
      case ControlKind::kField: {
        auto* field = static_cast<QLineEdit*>(widget);
        // Text is set only when it differs, so the cursor of a field being typed in stays where it
        // is.
        if (field->text() != Text(s.text)) field->setText(Text(s.text));
        break;
      }
      case ControlKind::kText: {
        auto* text = static_cast<QPlainTextEdit*>(widget);
        QString value = Text(s.text);
        // Form text uses CRLF line ends and the editor uses LF; Pull converts back.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text->toPlainText() != value) {
          text->setPlainText(value);
          // After a change, the view follows the end, as it would for a growing log.
          text->moveCursor(QTextCursor::End);
        }
        break;
      }
      case ControlKind::kCheck:
        static_cast<QCheckBox*>(widget)->setChecked(s.checked);
        break;
      case ControlKind::kRadio: {
        auto* radio = static_cast<QRadioButton*>(widget);
        // An exclusive group cannot be emptied button by button.
        if (QButtonGroup* group = radio->group()) group->setExclusive(false);
        radio->setChecked(s.checked);
        if (QButtonGroup* group = radio->group()) anyChecked[group] |= s.checked;
        break;
      }
      case ControlKind::kList: {
        auto* list = static_cast<QComboBox*>(widget);
        QStringList entries;
        for (const std::string& e : s.entries) entries << Text(e);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
        // The entries are rebuilt only when they differ, so an unchanged list keeps its state.
        if (shown != entries) {
          list->clear();
          list->addItems(entries);
        }
        // A selection of -1 leaves the list blank.
        list->setCurrentIndex(s.selection);
        break;
      }
      case ControlKind::kProgress: {
        auto* bar = static_cast<QProgressBar*>(widget);
        // Without a maximum the bar stands empty and silent: Qt's range 0...0 would animate it as
        // "busy" while nothing runs.
        const bool running = s.progressMax > 0;
        bar->setRange(0, running ? s.progressMax : 1);
        bar->setValue(running ? s.progress : 0);
        // An explicit text replaces the percentage; otherwise progress 3 of 12 reads 25%.
        bar->setFormat(!s.text.empty() ? Text(s.text)
                       : running       ? QStringLiteral("%p%")
                                       : QString());
        break;
      }
      case ControlKind::kPicture: {
        auto* picture = static_cast<QLabel*>(widget);
        const QString file = Text(s.text);
        // The file name is kept in a dynamic property, so the image is read again only when the
        // name changes.
        if (picture->property("file").toString() != file) {
          // Only a regular file is read: a FIFO or a device would block the window.
          picture->setPixmap(QFileInfo(file).isFile() ? QPixmap(file) : QPixmap());
          picture->setProperty("file", file);
        }
        break;
      }
      case ControlKind::kButton:
      case ControlKind::kHeading:
        break;
    }
    // Enabled and visible apply to every kind, and the label and unit follow the control's
    // visibility.
    widget->setEnabled(s.enabled);
    widget->setVisible(s.visible);
    if (labels_[id] != nullptr) labels_[id]->setVisible(s.visible);
    if (units_[id] != nullptr) {
      units_[id]->setText(Text(s.unit));
      units_[id]->setVisible(s.visible);
    }
  }
  for (auto& [group, checked] : anyChecked) group->setExclusive(checked);
  pushing_ = false;
}

void FormView::Pull() {
  const DialogScreen& screen = dialog_.screen();
  Form& form = dialog_.form();
  for (size_t id = 0; id < screen.size(); ++id) {
    const ControlSpec& c = screen[id];
    ControlState& s = form[id];
    QWidget* widget = widgets_[id];
    switch (c.kind) {
      case ControlKind::kField:
        // Read-only fields are never pulled, so their form text stays whatever the dialog set.
        if (c.Has(control::kEditable))
          s.text = static_cast<QLineEdit*>(widget)->text().toStdString();
        break;
      case ControlKind::kText:
        if (c.Has(control::kEditable)) {
          QString value = static_cast<QPlainTextEdit*>(widget)->toPlainText();
          // Converts back to CRLF, matching the form text that Push received.
          value.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
          s.text = value.toStdString();
        }
        break;
      case ControlKind::kCheck:
        s.checked = static_cast<QCheckBox*>(widget)->isChecked();
        break;
      case ControlKind::kRadio:
        s.checked = static_cast<QRadioButton*>(widget)->isChecked();
        break;
      case ControlKind::kList:
        s.selection = static_cast<QComboBox*>(widget)->currentIndex();
        break;
      case ControlKind::kProgress:
      case ControlKind::kPicture:
      case ControlKind::kButton:
      case ControlKind::kHeading:
        break;
    }
  }
}

void FormView::RunProcedure(const std::function<void()>& procedure) {
  // Once an ended dialog has closed the window, no queued signal or timer runs another procedure.
  if (finished_) return;
  // depth_ counts nested procedures. A message box or child dialog runs its own event loop, in
  // which timers and signals can start another procedure.
  ++depth_;
  // Pull first, so the handler sees what the user entered; Push afterwards, so the widgets show
  // what the handler changed.
  Pull();
  procedure();
  --depth_;
  Push();
  // Only the outermost procedure reports written files, so nested runs collect into one notice.
  if (depth_ == 0) TellFilesWritten();
  // The window closes only from the outermost level and only once it is on screen. During Run's
  // opening procedure it is hidden, and Run checks ended() itself.
  if (depth_ == 0 && dialog_.ended() && isVisible()) {
    finished_ = true;
    for (auto& [id, timer] : timers_) timer->stop();
    done(dialog_.end() == DialogEnd::kAccepted ? QDialog::Accepted : QDialog::Rejected);
  }
}

bool FormView::timerActive(int timerId) const {
  const auto it = timers_.find(timerId);
  return it != timers_.end() && it->second->isActive();
}

void FormView::reject() {
  // Escape and the close box both go to the dialog's close-box handler, which decides whether the
  // dialog ends.
  RunProcedure([this] { dialog_.RunCloseBox(); });
}

void FormView::closeEvent(QCloseEvent* event) {
  // A close after finishing, or while hidden, is accepted. Otherwise the dialog decides through
  // reject.
  if (finished_ || !isVisible()) {
    event->accept();
    return;
  }
  event->ignore();
  reject();
}

void FormView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter in a plain-text editor stays a new line.
  if (enter && qobject_cast<QPlainTextEdit*>(focusWidget()) == nullptr) {
    // Enter runs the default command, also when its button is not shown.
    const DialogScreen& screen = dialog_.screen();
    for (size_t id = 0; id < screen.size(); ++id) {
      // The first enabled default button wins. A disabled one leaves Enter to QDialog.
      if (screen[id].kind == ControlKind::kButton && screen[id].Has(control::kDefault) &&
          dialog_.form().Enabled(id)) {
        RunProcedure([this, id] { dialog_.RunPress(id); });
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

bool FormView::Quitting() const {
  // Without a pump, the view never counts as quitting.
  return pump_ != nullptr && pump_->quitRequested();
}

QWidget* FormView::MessageParent() {
  // Before this view is shown, boxes open over its parent instead of over a hidden window.
  return isVisible() || parentWidget() == nullptr ? this : parentWidget();
}

void FormView::Message(const std::string& text) {
  // While quitting, messages are dropped and every question below answers false or nullopt.
  if (Quitting()) return;
  const CursorPause pause;
  // Push before asking, so the window behind the box shows the procedure's current state.
  Push();
  // A UI override takes the message instead of a box, and the cursor pause still applies.
  if (uiOverride_ != nullptr) return uiOverride_->Message(text);
  ShowMessageBox(MessageParent(), text);
}

void FormView::MessageWithDetail(const std::string& text, const std::string& detail) {
  if (Quitting()) return;
  const CursorPause pause;
  Push();
  if (uiOverride_ != nullptr) return uiOverride_->MessageWithDetail(text, detail);
  ShowMessageBox(MessageParent(), text, detail);
}

void FormView::Information(const std::string& text) {
  if (Quitting()) return;
  const CursorPause pause;
  Push();
  if (uiOverride_ != nullptr) return uiOverride_->Information(text);
  ShowInformationBox(MessageParent(), text);
}

void FormView::FileWritten(const std::filesystem::path& file) {
  written_.push_back(file);
}

void FormView::TellFilesWritten() {
  if (written_.empty()) return;
  // Taken out before anything is shown. While quitting, the files are dropped without a notice.
  const std::vector<std::filesystem::path> files = std::move(written_);
  written_.clear();
  if (Quitting()) return;
  if (uiOverride_ != nullptr) return uiOverride_->FilesWritten(files);
  ShowFilesWrittenBox(MessageParent(), files);
}

bool FormView::AskYesNo(const std::string& text) {
  if (Quitting()) return false;
  const CursorPause pause;
  Push();
  if (uiOverride_ != nullptr) return uiOverride_->AskYesNo(text);
  return AskYesNoBox(MessageParent(), text);
}

bool FormView::AskYesNoDefaultNo(const std::string& text) {
  if (Quitting()) return false;
  const CursorPause pause;
  Push();
  if (uiOverride_ != nullptr) return uiOverride_->AskYesNoDefaultNo(text);
  return AskYesNoBox(MessageParent(), text, DefaultAnswer::kNo);
}

bool FormView::AskYesNoCaptioned(const std::string& text, const std::string& caption) {
  if (Quitting()) return false;
  const CursorPause pause;
  Push();
  // The override's question takes no caption, so the caption is dropped there.
  if (uiOverride_ != nullptr) return uiOverride_->AskYesNo(text);
  return AskYesNoBox(MessageParent(), text, DefaultAnswer::kYes, caption.c_str());
}

bool FormView::AskOkCancel(const std::string& text) {
  if (Quitting()) return false;
  const CursorPause pause;
  Push();
  if (uiOverride_ != nullptr) return uiOverride_->AskOkCancel(text);
  return AskOkCancelBox(MessageParent(), text);
}

void FormView::Refresh() {
  Push();
  repaint();
}

void FormView::KeepAlive() {
  Push();
  // Runs timers and painting but no user input, so a long procedure keeps the window alive without
  // the user acting in it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void FormView::RunChild(TaskDialog& child) {
  Push();
  // The user works in the child: the arrow, and no progress of this window's procedure.
  const CursorPause pause;
  // The busy line is hidden while the child runs and reappears with the next progress report.
  SetBusyLineShown(false);
  child.ShareWatchedLink(dialog_);
  // Blocks until the child closes; the child's window opens over this one.
  Run(child, pump_, this, uiOverride_);
  // Attaches this view to this dialog again after the child ran.
  dialog_.Attach(*this);
}

void FormView::StartTimer(int timerId, int periodMs) {
  // One QTimer per id, made on the first start. Starting the same id again restarts it with the
  // new period.
  QTimer*& timer = timers_[timerId];
  if (timer == nullptr) {
    timer = new QTimer(this);
    // A refresh of one second stays one second; a coarse timer drifts.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this,
            [this, timerId] { RunProcedure([this, timerId] { dialog_.OnTimer(timerId); }); });
  }
  timer->start(periodMs);
}

void FormView::StopTimer(int timerId) {
  const auto it = timers_.find(timerId);
  // Stopping an unknown id does nothing.
  if (it != timers_.end()) it->second->stop();
}

std::optional<std::string> FormView::Input(const InputSpec& input) {
  if (Quitting()) return std::nullopt;
  const CursorPause pause;
  Push();
  return RunInputDialog(MessageParent(), input);
}

std::optional<std::filesystem::path> FormView::ChooseFile(const FileChooserSpec& wanted) {
  if (Quitting()) return std::nullopt;
  const CursorPause pause;
  QFileDialog chooser(
      MessageParent(),
      QString::fromUtf8(wanted.title.data(), static_cast<qsizetype>(wanted.title.size())));
  chooser.setNameFilter(Text(FilterText(wanted)));
  chooser.setOption(QFileDialog::ReadOnly, false);
  if (!wanted.folder.empty()) chooser.setDirectory(QString::fromStdString(wanted.folder.string()));
  // Save accepts any name and adds the default suffix when none is typed; open requires an
  // existing file.
  if (wanted.mode == FileChooserSpec::Mode::kSave) {
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    if (!wanted.defaultSuffix.empty())
      chooser.setDefaultSuffix(Text(std::string(wanted.defaultSuffix)));
  } else {
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
  }
  if (!wanted.fileName.empty()) chooser.selectFile(Text(wanted.fileName));
  // A cancelled chooser or an empty selection gives nullopt.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(chooser.selectedFiles().first().toStdString());
}

bool FormView::SavePicture(const std::filesystem::path& png) {
  Push();
  // The picture shows the dialog, not the progress of the procedure that saves it.
  const bool lineShown = !busyLine_->isHidden();
  SetBusyLineShown(false);
  // RGB, not RGBA: an alpha channel would be stored as an uncompressed mask in the PDF.
  const QImage image = grab().toImage().convertToFormat(QImage::Format_RGB888);
  // The line's previous state is restored, so the saving procedure's progress shows again after
  // the grab.
  SetBusyLineShown(lineShown);
  return image.save(QString::fromStdString(png.string()), "PNG");
}

void FormView::ShowBusy(const BusyProgress& progress) {
  // The wait cursor is pushed once when busy starts and popped once when it ends, so repeated
  // reports of the same state leave the stack alone.
  if (progress.busy != busy_) {
    busy_ = progress.busy;
    if (busy_) {
      PushCursorState(true);
    } else {
      PopCursorState();
    }
  }
  const QString text = busy_ ? Text(progress.Text()) : QString();
  // Once the dialog is shown, or busy has ended, progress goes to the in-window line and any
  // opening window is removed through deleteLater.
  if (isVisible() || text.isEmpty()) {
    SetBusyLineShown(!text.isEmpty());
    busyLine_->setText(text);
    if (openingWindow_ != nullptr) {
      openingWindow_->deleteLater();
      openingWindow_ = nullptr;
      openingLine_ = nullptr;
    }
    return;
  }
  // The dialog is still opening and not on screen yet: the line shows in a small window of its
  // own above the window the dialog will open over.
  if (openingWindow_ == nullptr) {
    openingWindow_ = new QDialog(parentWidget());
    openingWindow_->setWindowTitle(windowTitle());
    openingLine_ = new QLabel(openingWindow_);
    // Sized for a long progress line, so the window does not widen as the counts grow.
    openingLine_->setMinimumWidth(openingLine_->fontMetrics().horizontalAdvance(
        QStringLiteral("Reading from the sensor ... 000 of 000")));
    auto* box = new QVBoxLayout(openingWindow_);
    box->addWidget(openingLine_);
    openingWindow_->show();
  }
  openingLine_->setText(text);
}

QString FormView::busyText() const {
  // While the opening window exists, its line holds the busy text.
  if (openingLine_ != nullptr) return openingLine_->text();
  return busyLine_->isHidden() ? QString() : busyLine_->text();
}

void FormView::SetBusyLineShown(bool shown) {
  // No change returns early, which keeps sizeBeforeBusy_ from taking a size that already includes
  // the line.
  if (shown == !busyLine_->isHidden()) return;
  if (shown) {
    sizeBeforeBusy_ = size();
    busyLine_->show();
    return;
  }
  busyLine_->hide();
  // Back to the size the window had before the line took its room.
  layout()->activate();
  resize(sizeBeforeBusy_);
}

}  // namespace korvin
