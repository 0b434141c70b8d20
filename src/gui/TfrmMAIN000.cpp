#include "gui/TfrmMAIN000.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

#include "gui/TStatusBar.h"
#include "gui/TfrmCMN001.h"

namespace tobrix {

namespace {

// Log colours: errors red, warnings amber, each on a light tint of its own.
const QColor kErrorText(176, 0, 32), kErrorBack(253, 231, 233);
const QColor kWarningText(138, 80, 0), kWarningBack(255, 244, 206);

QLabel* headerLabel(QWidget* parent, const char* name, const QString& text, int pointSizeDelta) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + pointSizeDelta);
    l->setFont(f);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(96);
    return b;
}

}  // namespace

TfrmMAIN000::TfrmMAIN000(TServiceThread::Options options, QWidget* parent)
    : QWidget(parent), service_(std::move(options)) {
    setObjectName(QStringLiteral("frmMAIN000"));
    setWindowTitle(QString::fromLatin1(kMainCaption));

    // Header panel.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, QColor(226, 234, 244));
    hp.setColor(QPalette::WindowText, QColor(20, 40, 80));
    header->setPalette(hp);
    lblCO = headerLabel(header, "lblCO", QStringLiteral("Application Name:"), 2);
    lblCOName = headerLabel(header, "lblCOName", QStringLiteral("Processing Store:"), 0);
    // The last `tobrix reconcile`: are the shop and the ERP in sync?
    lblReconcile = headerLabel(header, "lblReconcile", QString(), -1);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->addWidget(lblCO);
    headerLayout->addWidget(lblCOName);
    headerLayout->addWidget(lblReconcile);

    // The activity log.
    memNotes = new QPlainTextEdit(this);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    memNotes->setReadOnly(true);
    memNotes->setLineWrapMode(QPlainTextEdit::NoWrap);
    memNotes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // At most 1000 entries before one is added (each entry is one block).
    memNotes->setMaximumBlockCount(static_cast<int>(kMemoMaxLines) + 1);
    // Following the newest entry: given up when the operator scrolls away from
    // the end (the bar, the wheel, the keys), taken up again at the end; kept
    // through a resize or a late layout, which only move the range.
    QScrollBar* logBar = memNotes->verticalScrollBar();
    connect(logBar, &QAbstractSlider::actionTriggered, this, [this, logBar](int) {
        // Emitted before the move, with the slider already where it goes.
        followLog_ = logBar->sliderPosition() >= logBar->maximum();
    });
    connect(logBar, &QScrollBar::rangeChanged, this, [this, logBar](int, int max) {
        if (followLog_) logBar->setValue(max);
    });

    // Bottom panel.
    btnStart = button(this, "btnStart", QStringLiteral(" &Start"));
    btnStop = button(this, "btnStop", QStringLiteral(" &Stop"));
    btnClose = button(this, "btnClose", QStringLiteral("  &Close "));
    btnStop->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnClose);
    connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    // Nothing to start or close before start-up has finished.
    SetButtonsEnabled(false);

    // Status bar: design text, interval, version.
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel(QStringLiteral("MAIN000"), 90);
    StatusBar1->AddPanel(QString(), 160);
    StatusBar1->AddPanel(QString(), 200);
    StatusBar1->onDrawPanel = [this](QPainter& p, int panel, const QRect& r) { StatusBar1DrawPanel(p, panel, r); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(memNotes, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(900, 560);

    connect(&service_, &TServiceThread::logLine, this, &TfrmMAIN000::AppendMemo, Qt::QueuedConnection);
    connect(&service_, &TServiceThread::viewChanged, this, &TfrmMAIN000::ShowView, Qt::QueuedConnection);
    connect(&service_, &TServiceThread::errorDialog, this, &TfrmMAIN000::ShowErrorDialog, Qt::QueuedConnection);
    connect(
        &service_, &TServiceThread::startupDone, this,
        [this](bool ok) {
            SetButtonsEnabled(ok && !closing_);
            if (btnStart->isVisible() && btnStart->isEnabled()) btnStart->setFocus();
        },
        Qt::QueuedConnection);
    connect(&service_, &TServiceThread::ended, this, &TfrmMAIN000::ServiceFinished);
}

TfrmMAIN000::~TfrmMAIN000() = default;  // the service thread closes and waits for its engine

void TfrmMAIN000::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!service_.Started()) FormShow();
}

void TfrmMAIN000::FormShow() { service_.Start(); }

void TfrmMAIN000::btnStartClick() { service_.RequestStart(); }
void TfrmMAIN000::btnStopClick() {
    // Taken: the log says what happens next; Start and Close come back once
    // the service has stopped.
    btnStop->setEnabled(false);
    service_.RequestStop();
}
void TfrmMAIN000::btnCloseClick() {
    closing_ = true;
    SetButtonsEnabled(false);
    service_.RequestClose(false);
}

void TfrmMAIN000::closeEvent(QCloseEvent* event) {
    if (!service_.Started() || service_.Ended()) {
        event->accept();
        return;
    }
    // The window goes once the service has closed: a tick in progress gives
    // up its shop transfer and ends first, and only then are the connections
    // and in-memory tables released (on the engine thread).
    event->ignore();
    closing_ = true;
    SetButtonsEnabled(false);
    service_.RequestClose(true);
    // An error dialog the engine waits on would hold the close up for good
    // (it is modal, so this close came from outside: a stop signal).
    for (TfrmCMN001* dialog : findChildren<TfrmCMN001*>())
        if (dialog->isVisible()) dialog->reject();
}

void TfrmMAIN000::ServiceFinished(bool startupOk) {
    SetButtonsEnabled(false);
    emit serviceEnded(startupOk);
    close();
}

void TfrmMAIN000::SetButtonsEnabled(bool on) {
    btnStart->setEnabled(on);
    btnStop->setEnabled(on);
    btnClose->setEnabled(on);
}

void TfrmMAIN000::ShowView(const ServiceView& view) {
    if (!view.lblCO.empty()) lblCO->setText(QString::fromStdString(view.lblCO));
    if (!view.lblCOName.empty()) lblCOName->setText(QString::fromStdString(view.lblCOName));
    if (!view.lblReconcile.empty()) lblReconcile->setText(QString::fromStdString(view.lblReconcile));
    if (!view.title.empty()) QApplication::setApplicationDisplayName(QString::fromStdString(view.title));
    StatusBar1->SetPanelText(0, QString::fromStdString(view.panel0));
    StatusBar1->SetPanelText(1, QString::fromStdString(view.panel1));
    StatusBar1->SetPanelText(2, QString::fromStdString(view.panel2));
    btnStart->setVisible(view.startVisible);
    // A Stop that was taken is offered again once the service runs anew.
    if (!view.stopVisible && !closing_ && service_.Started() && !service_.Ended()) btnStop->setEnabled(true);
    btnStop->setVisible(view.stopVisible);
    btnClose->setVisible(view.closeVisible);
    if (view.startVisible && btnStart->isEnabled()) btnStart->setFocus();
}

void TfrmMAIN000::AppendMemo(const QString& line) {
    // An entry with line breaks stays one entry, shown over several lines.
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextCharFormat chars;
    QTextBlockFormat block;
    if (line.startsWith(QLatin1Char('!'))) {
        chars.setForeground(kErrorText);
        chars.setFontWeight(QFont::Bold);
        block.setBackground(kErrorBack);
    } else if (line.startsWith(QLatin1Char('?'))) {
        chars.setForeground(kWarningText);
        block.setBackground(kWarningBack);
    }
    // The log follows new entries only while the operator is at its end
    // (followLog_); one who scrolled up to read keeps the place, also when
    // the oldest entries are dropped at the top.
    QScrollBar* bar = memNotes->verticalScrollBar();
    const bool follow = followLog_;
    const int shown = bar->value();
    QTextDocument* doc = memNotes->document();
    // A full log drops its oldest entry for this one: the entries on view
    // move up by its lines (the scroll bar counts lines).
    const int dropped = doc->blockCount() >= memNotes->maximumBlockCount() ? doc->firstBlock().lineCount() : 0;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (doc->isEmpty()) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(chars);
    } else {
        cursor.insertBlock(block, chars);
    }
    cursor.insertText(text, chars);
    if (follow) {
        bar->setValue(bar->maximum());
        return;
    }
    bar->setValue(std::min(std::max(0, shown - dropped), bar->maximum()));
}

void TfrmMAIN000::StatusBar1DrawPanel(QPainter& painter, int panel, const QRect& rect) {
    sfg_StatusBarDisplay(*StatusBar1, painter, panel, rect);
}

void TfrmMAIN000::ShowErrorDialog(const ErrorDialogFields& fields, quint64 ticket) {
    // Said on standard error too, for whoever started the window from a
    // terminal or a session script.
    std::cerr << "System Error " << fields.errorNo << " (" << fields.prgName << ", " << fields.routine
              << "): " << gui_PlainLines(fields.message).trimmed().toStdString() << std::endl;
    auto* dialog = new TfrmCMN001(fields, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Bound to the service object, so that a dialog outliving it (the window's
    // children go after its members) calls nothing.
    TServiceThread* service = &service_;
    connect(dialog, &QDialog::finished, service, [service, ticket] { service->DialogClosed(ticket); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace tobrix
