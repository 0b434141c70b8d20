// The error dialog ("System Error"): the error number, the reporting module
// and routine, the message, an optional log message and the program version,
// with one Close button. Shown modally; the caller learns of its closing
// through QDialog::finished.
#pragma once

#include <QDialog>

#include "base/SysECommUtils.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tobrix {

class TStatusBar;

class TfrmCMN001 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCMN001(const ErrorDialogFields& fields, QWidget* parent = nullptr);

    // The controls, named as on the form.
    QLabel* lblErrorNo;
    QLabel* lblPrgName;
    QLabel* lblRoutine;
    QLabel* lblLogMsg;
    QPlainTextEdit* edMessage;
    QPushButton* btnClose;
    QAction* actClose;
    TStatusBar* StatusBar1;
};

// Text for a plain-text box: carriage returns and CR LF pairs become line feeds.
QString gui_PlainLines(const std::string& text);

}  // namespace tobrix
