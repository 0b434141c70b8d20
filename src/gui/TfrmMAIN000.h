// The service window: a header naming the application and the store being
// served, the activity log, Start / Stop / Close and a status bar. The
// service itself runs on its engine thread (TServiceThread); the window shows
// what the engine reports and passes the operator's clicks on as requests.
#pragma once

#include <QWidget>

#include "gui/TServiceThread.h"

class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace tobrix {

class TStatusBar;

// The window's caption.
inline constexpr const char* kMainCaption = "CORVALE : WooCommerce Interface";

class TfrmMAIN000 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMAIN000(TServiceThread::Options options, QWidget* parent = nullptr);
    ~TfrmMAIN000() override;

    TServiceThread& Service() { return service_; }
    // True once the service has ended (closed, or start-up failed).
    bool ServiceEnded() const { return service_.Ended(); }
    bool StartupFailed() const { return service_.StartupFailed(); }

    // Adds one entry to the log: warnings and errors are coloured by their mark.
    void AppendMemo(const QString& line);

    // The controls, named as on the form.
    QLabel* lblCO;
    QLabel* lblCOName;
    QLabel* lblReconcile;  // time and result of the last reconcile
    QPlainTextEdit* memNotes;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QPushButton* btnClose;
    TStatusBar* StatusBar1;

signals:
    // The service has ended; the window closes right after.
    void serviceEnded(bool startupOk);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void btnStartClick();
    void btnStopClick();
    void btnCloseClick();
    void StatusBar1DrawPanel(QPainter& painter, int panel, const QRect& rect);
    void ShowView(const ServiceView& view);
    void ShowErrorDialog(const ErrorDialogFields& fields, quint64 ticket);
    void ServiceFinished(bool startupOk);
    void SetButtonsEnabled(bool on);

    TServiceThread service_;
    bool closing_ = false;
    bool followLog_ = true;  // the log shows its newest entry
};

}  // namespace tobrix
