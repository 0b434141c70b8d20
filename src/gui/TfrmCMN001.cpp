/*
 * Builds the modal error dialog from an ErrorDialogFields record. It shows bold, selectable labels
 * for the error number, program, routine and log message, and a read-only fixed-pitch box with the
 * message. It also has a Close button and a two-panel status bar with the form's code and the
 * version. gui_PlainLines turns the message's CR and CR LF breaks into line feeds before the box
 * shows it. Esc and the Close button both go through actClose, which accepts the dialog, so the
 * caller gets one finished signal either way.
 */
#include "gui/TfrmCMN001.h"

#include <QAction>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/TStatusBar.h"

namespace tobrix {

QString gui_PlainLines(const std::string& text) {
    QString s = QString::fromStdString(text);
    // CR LF goes first: replacing lone CRs first would turn "a\r\nb" into "a\n\nb", with an empty
    // line between.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

TfrmCMN001::TfrmCMN001(const ErrorDialogFields& fields, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCMN001"));
    setWindowTitle(QStringLiteral("System Error"));
    setModal(true);

    // Each value label is owned by the dialog, bold, and selectable by mouse so the operator can
    // copy the error details.
    auto valueLabel = [this](const char* name, const std::string& text) {
        auto* l = new QLabel(QString::fromStdString(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    lblErrorNo = valueLabel("lblErrorNo", fields.errorNo);
    lblPrgName = valueLabel("lblPrgName", fields.prgName);
    lblRoutine = valueLabel("lblRoutine", fields.routine);
    // Without a log message the label keeps its design text (none).
    lblLogMsg = valueLabel("lblLogMsg", fields.logMsg);
    lblLogMsg->setWordWrap(true);

    edMessage = new QPlainTextEdit(this);
    edMessage->setObjectName(QStringLiteral("edMessage"));
    edMessage->setReadOnly(true);
    // A fixed-pitch font keeps any columns in the message text lined up.
    edMessage->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edMessage->setPlainText(gui_PlainLines(fields.message));
    edMessage->setMinimumHeight(120);

    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Close is pressed by Enter anywhere in the dialog.
    btnClose->setDefault(true);
    actClose = new QAction(QStringLiteral("Close"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, &QDialog::accept);
    // The button only triggers the action, so closing by click and closing by Esc share one path
    // into accept.
    connect(btnClose, &QPushButton::clicked, actClose, &QAction::trigger);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->AddPanel(QStringLiteral("CMN001"), 80);
    StatusBar1->AddPanel(QString::fromStdString(fields.version), 200);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(40, 40));
    icon->setAlignment(Qt::AlignTop);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Error Number:"), lblErrorNo);
    form->addRow(QStringLiteral("Program Name:"), lblPrgName);
    form->addRow(QStringLiteral("Routine:"), lblRoutine);
    form->addRow(QStringLiteral("Log Message:"), lblLogMsg);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 8);
    body->addLayout(top);
    body->addWidget(edMessage, 1);
    body->addLayout(buttons);

    // With no outer margins or spacing, the status bar sits flush along the bottom edge, while the
    // body keeps its own 12-pixel margins.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(body, 1);
    outer->addWidget(StatusBar1);
    resize(520, 340);
}

}  // namespace tobrix
