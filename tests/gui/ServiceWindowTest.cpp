// The service window, driven as an operator would: start-up, the error
// dialog, Start / Stop / Close, AUTO, the log arriving from the engine thread
// and closing during a tick while the shop is slow to answer. Real embedded
// databases built from schema/, the real login, and the shop simulator on
// 127.0.0.1.
#include <cstdlib>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "WooSim.h"
#include "base/AbortFlag.h"
#include "app/ServiceGlobals.h"
#include "app/ServiceSeams.h"
#include "app/DemoSetup.h"
#include "root/ServiceUnits.h"
#include "app/SysECSSControl.h"
#include "base/SysECommUtils.h"
#include "db/DataModules.h"
#include "db/Schema.h"
#include "db/SysFuncGlobal.h"
#include "db/tsqlite/TsqlFunctions.h"
#include "gui/GuiCommandLine.h"
#include "gui/TStatusBar.h"
#include "gui/TfrmCMN001.h"
#include "gui/TfrmMAIN000.h"
#include "woo/api/TWooCommerceAPI.h"

using namespace tobrix;

namespace {

constexpr int kWaitMs = 20000;  // upper bound for anything the engine does here

// A fresh common database with one service row, the store database with the
// demo data (service user, company "01", branch "001", trigger rows), and a
// machine configuration naming the common database.
struct Erp {
    test::TempDir tmp;
    std::string common = tmp.file("common.db"), store = tmp.file("store.db"), config = tmp.file("tobrix.ini");

    Erp() {
        schema_CreateDatabase(common, SchemaKind::Common, true);
        schema_CreateDatabase(store, SchemaKind::Store, true);
        test::writeFile(config, "[Common]\nConnector=SQLite\nDBName=" + common + "\n");
    }
    void addRow(const std::string& url = "http://127.0.0.1:9/", const std::string& start = "00:00:00",
                const std::string& end = "23:59:59") const {
        test::runSqliteScript(
            common,
            "INSERT INTO vcServices (Suite, SvrName, AppID, AppName, DefCO, DefBranch, LocDBConnector, LocDBHost, "
            "LocDBDBase, LocDBUser, LocDBPswd, StartTime, EndTime, RunInterval0, StoreURL, OAuthConsumerKey, "
            "OAuthConsumerSecret) VALUES ('CORVALE', 'WCSVR', 7, 'WEB', '01', '001', 'SQLite', 'localhost', " +
                quote(store) + ", '', '', " + quote(start) + ", " + quote(end) + ", 1, " + quote(url) +
                ", 'ck_test_key', 'cs_test_secret');");
    }
    TServiceThread::Options options(const std::string& autoStart = "") const {
        TServiceThread::Options o;
        o.args = ServiceArgs{"WEB", "01", "001", autoStart};
        o.configPath = config;
        o.homePath = tmp.path();
        return o;
    }
    // One column of a trigger row of the store database.
    std::string trigger(const std::string& txTp, const std::string& column) const {
        std::string value = "<no row>";
        sqlite3* db = nullptr;
        sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        tsql_RegisterSqliteFunctions(db);  // the text columns' collation
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT " + column + " FROM OnlineSvrTrig WHERE TxTp = " + quote(txTp);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(st, 0);
            value = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }
};

// The shop simulator with the demo's catalogue; `latencyMs` delays every
// product request.
std::unique_ptr<woosim::WooSim> startShop(int latencyMs = 0) {
    auto sim = std::make_unique<woosim::WooSim>();
    std::string why;
    if (!sim->loadSeedFile(std::string(TOBRIX_SOURCE_DIR) + "/tools/woo-sim/seed-demo.json", &why))
        qFatal("seed: %s", why.c_str());
    if (!sim->start()) qFatal("simulator: %s", sim->error().c_str());
    if (latencyMs > 0) {
        woosim::Fault f;
        f.kind = woosim::FaultKind::Latency;
        f.path = "products";
        f.delayMs = latencyMs;
        sim->addFault(f);
    }
    return sim;
}

// Every entry of the window's log, line breaks inside an entry as "\n".
QStringList memoLines(const TfrmMAIN000& w) {
    QStringList out;
    for (QTextBlock b = w.memNotes->document()->firstBlock(); b.isValid(); b = b.next())
        out << b.text().replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}
// The message of an entry (after its stamp).
QString messageOf(const QString& line) {
    const int p = line.indexOf(QStringLiteral("]  "));
    return p < 0 ? line : line.mid(p + 3);
}
bool memoHas(const TfrmMAIN000& w, const QString& message) {
    for (const QString& l : memoLines(w))
        if (messageOf(l) == message) return true;
    return false;
}
int memoIndex(const TfrmMAIN000& w, const QString& message) {
    const QStringList lines = memoLines(w);
    for (int i = 0; i < lines.size(); ++i)
        if (messageOf(lines[i]) == message) return i;
    return -1;
}
bool memoHasPrefix(const TfrmMAIN000& w, const QString& prefix) {
    for (const QString& l : memoLines(w))
        if (messageOf(l).startsWith(prefix)) return true;
    return false;
}
QTextBlock memoBlock(const TfrmMAIN000& w, const QString& message) {
    for (QTextBlock b = w.memNotes->document()->firstBlock(); b.isValid(); b = b.next())
        if (messageOf(b.text()) == message) return b;
    return {};
}

// True once start-up has finished (well or not) and the buttons say so.
bool startedUp(const TfrmMAIN000& w) {
    return w.ServiceEnded() || w.btnStart->isEnabled() || w.btnStop->isEnabled();
}

TfrmCMN001* openDialog(const TfrmMAIN000& w) {
    for (TfrmCMN001* d : w.findChildren<TfrmCMN001*>())
        if (d->isVisible()) return d;
    return nullptr;
}

QString panel(const TfrmMAIN000& w, int i) { return w.StatusBar1->PanelText(i); }

// Counts the pixels of a colour in a rectangle of an image.
int countPixels(const QImage& img, const QRect& r, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(img.pixelColor(x, y))) ++n;
    return n;
}

}  // namespace

class ServiceWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        test::resetGlobals();
        secss_ResetRoutines();
        app_AbortFlag().store(false);
        app_InstallServiceUnits();
    }
    void cleanup() {
        test::resetGlobals();
        secss_ResetRoutines();
        app_AbortFlag().store(false);
    }

    void startupShowsTheServiceAndWaitsForStart() {
        Erp erp;
        erp.addRow();
        TfrmMAIN000 w(erp.options());
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(startedUp(w), kWaitMs);
        QVERIFY(!w.ServiceEnded());

        QCOMPARE(w.windowTitle(), QStringLiteral("CORVALE : WooCommerce Interface"));
        QCOMPARE(panel(w, 0), QStringLiteral("MAIN000"));
        QCOMPARE(panel(w, 1), QStringLiteral("Interval: 0 Secs"));
        QCOMPARE(panel(w, 2), QString::fromStdString("Version : " + sm_Version()));
        QVERIFY(w.btnStart->isVisible());
        QVERIFY(w.btnClose->isVisible());
        QVERIFY(!w.btnStop->isVisible());
        QVERIFY(memoHas(w, QStringLiteral("Connected to Common DB")));
        const QString last = memoLines(w).last();
        QCOMPARE(messageOf(last), QStringLiteral("Press [START SERVER] to Begin..."));
        QVERIFY(last.startsWith(QStringLiteral(" -> [")));
        QCOMPARE(w.lblCO->text(), QStringLiteral("Application Name:"));  // no row processed yet

        // Close (shown while stopped) ends the service and the window.
        QTest::mouseClick(w.btnClose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
        QVERIFY(w.ServiceEnded());
        QVERIFY(!w.StartupFailed());
        QVERIFY(cData == nullptr);  // the engine released its data modules on its own thread
    }

    void startupFailureShowsTheErrorDialogThenCloses_data() {
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<QString>("errorNo");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("missing configuration") << false << "000-001" << "FormShow"
                                               << "Machine configuration file not found: \"";
        QTest::newRow("no service row") << true << "000-010" << "Read_Services"
                                        << "NO Company/Branch Settings found : 01/001";
    }
    void startupFailureShowsTheErrorDialogThenCloses() {
        QFETCH(bool, withConfig);
        QFETCH(QString, errorNo);
        QFETCH(QString, routine);
        QFETCH(QString, messageStart);
        Erp erp;
        TServiceThread::Options o = erp.options();
        if (!withConfig) o.configPath = erp.tmp.file("missing.ini");
        TfrmMAIN000 w(o);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(w) != nullptr, kWaitMs);
        TfrmCMN001* d = openDialog(w);
        QCOMPARE(d->windowTitle(), QStringLiteral("System Error"));
        QVERIFY(d->isModal());
        QCOMPARE(d->lblErrorNo->text(), errorNo);
        QCOMPARE(d->lblPrgName->text(), QStringLiteral("MAIN000"));
        QCOMPARE(d->lblRoutine->text(), routine);
        QCOMPARE(d->lblLogMsg->text(), QString());
        const QString message = d->edMessage->toPlainText();
        QVERIFY2(message.startsWith(QStringLiteral("\n") + messageStart), qPrintable(message));
        if (!withConfig) QVERIFY(message.contains(QString::fromStdString(o.configPath)));
        QCOMPARE(d->StatusBar1->PanelText(1), QString::fromStdString("Version : " + sm_Version()));

        // The engine waits for the operator: the window stays until the dialog is closed.
        QTest::qWait(200);
        QVERIFY(w.isVisible());
        QVERIFY(!w.ServiceEnded());
        QTest::mouseClick(d->btnClose, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
        QVERIFY(w.StartupFailed());
        QVERIFY(openDialog(w) == nullptr);
    }

    // Quitting while the engine waits for an error dialog must not wait for
    // an operator who can no longer close it.
    void destroyingTheWindowWithTheDialogOpenEndsTheService() {
        Erp erp;
        TServiceThread::Options o = erp.options();
        o.configPath = erp.tmp.file("missing.ini");
        auto w = std::make_unique<TfrmMAIN000>(o);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(*w) != nullptr, kWaitMs);
        QVERIFY(!w->ServiceEnded());
        w.reset();  // returns once the engine thread has ended
        QVERIFY(cData == nullptr);
    }

    void autoStartsAtOnceOnlyInCapitals_data() {
        QTest::addColumn<QString>("autoArg");
        QTest::addColumn<bool>("starts");
        QTest::newRow("AUTO") << "AUTO" << true;
        QTest::newRow("auto") << "auto" << false;
        QTest::newRow("none") << "" << false;
    }
    void autoStartsAtOnceOnlyInCapitals() {
        QFETCH(QString, autoArg);
        QFETCH(bool, starts);
        Erp erp;
        erp.addRow();
        TfrmMAIN000 w(erp.options(autoArg.toStdString()));
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(startedUp(w), kWaitMs);
        QCOMPARE(memoHas(w, QStringLiteral("Starting Server....")), starts);
        QCOMPARE(w.btnStop->isVisible(), starts);
        QCOMPARE(w.btnStart->isVisible(), !starts);
        QCOMPARE(w.btnClose->isVisible(), !starts);
        if (starts) {
            // The first tick comes a second later and processes the row.
            QTRY_VERIFY_WITH_TIMEOUT(memoHasPrefix(w, QStringLiteral("Successfully logged into company: ")), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(w.lblCO->text(), QStringLiteral("Application Name: \"7\" WEB"), kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(w.lblCOName->text(), QStringLiteral("Processing Store: \"001\" Demo Online Store"),
                                      kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(panel(w, 1), QStringLiteral("Interval: 1 Secs"), kWaitMs);
        }
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
        QVERIFY(!w.StartupFailed());
    }

    // Stop during a row: the row is finished (every trigger of the pass
    // dispatched), then the service stops; Start runs it again.
    void stopTakesEffectAfterTheRowInProgress() {
        auto shop = startShop(1500);
        Erp erp;
        erp.addRow(shop->baseUrl() + "/");
        std::atomic<bool> inCall{false};
        std::atomic<int> calls{0};
        secss_Routines().ProcessStockItem = [&](TTrigger& t, TWooCommerceAPI& api) {
            ++calls;
            inCall = true;
            const bool ok = api.RetrieveProductBySku(t.StockCode);
            inCall = false;
            t.ReturnMsg = ok ? "found" : api.LastErrorMessage();
            if (ok) t.Status = kTrigDone;
            return ok;
        };
        TfrmMAIN000 w(erp.options());
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(startedUp(w), kWaitMs);
        QTest::mouseClick(w.btnStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.btnStop->isVisible(), kWaitMs);
        QVERIFY(!w.btnStart->isVisible());
        QVERIFY(!w.btnClose->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(inCall.load(), kWaitMs);
        QTest::mouseClick(w.btnStop, Qt::LeftButton);  // the window answers while the engine waits for the shop
        QTRY_VERIFY_WITH_TIMEOUT(w.btnStart->isVisible(), kWaitMs);
        QVERIFY(w.btnClose->isVisible());
        QVERIFY(!w.btnStop->isVisible());
        QCOMPARE(calls.load(), 1);
        QCOMPARE(erp.trigger("STKMST", "Status"), std::string("9"));
        // the rest of the pass ran too: the balance row was dispatched
        QVERIFY(erp.trigger("STKBAL", "Status") != std::string("0"));
        QVERIFY(memoHas(w, QStringLiteral("5 records processed.")));
        const int stopping = memoIndex(w, QStringLiteral("Stopping service...."));
        QVERIFY(stopping >= 0);
        QVERIFY(stopping < memoIndex(w, QStringLiteral("Service stopped")));
        QVERIFY(stopping < memoIndex(w, QStringLiteral("5 records processed.")));

        // Start again: the cycle resumes; the close box then closes while it waits.
        QTest::mouseClick(w.btnStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.btnStop->isVisible(), kWaitMs);
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
    }

    // Lines written on the engine thread arrive in the window in order,
    // coloured by severity, capped like the engine's own log, newest in view.
    void logLinesFromTheEngineThreadArriveInOrder() {
        Erp erp;
        erp.addRow();
        constexpr int kLines = 1100;
        std::atomic<bool> written{false};
        std::thread::id writer;
        app_Seams().inboundPass = [&] {
            writer = std::this_thread::get_id();
            for (int i = 1; i <= kLines; ++i) {
                const TLogMessageType type = i == 1098 ? lmtWarning : i == 1099 ? lmtError : lmtInformation;
                syss_WriteMemo(QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0')).toStdString() +
                                   (i == 1097 ? "\nsecond line" : ""),
                               type, ldNone);
            }
            written = true;
        };
        TfrmMAIN000 w(erp.options("AUTO"));
        w.resize(700, 300);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(written.load(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(memoHas(w, QStringLiteral("line 1100")), kWaitMs);
        QVERIFY(writer != std::this_thread::get_id());

        QStringList lines = memoLines(w);
        QCOMPARE(lines.size(), int(kMemoMaxLines) + 1);
        int previous = 0;
        for (const QString& l : lines) {
            const QString m = messageOf(l);
            if (!m.startsWith(QStringLiteral("line "))) continue;
            const int n = m.mid(5, 4).toInt();
            QVERIFY2(n == previous + 1 || previous == 0, qPrintable(m));
            previous = n;
        }
        QCOMPARE(previous, kLines);
        QVERIFY(memoHas(w, QStringLiteral("line 1097\nsecond line")));  // one entry over two lines

        // Warnings and errors: their marks, and colours of their own.
        const QTextBlock warning = memoBlock(w, QStringLiteral("line 1098"));
        const QTextBlock error = memoBlock(w, QStringLiteral("line 1099"));
        const QTextBlock info = memoBlock(w, QStringLiteral("line 1100"));
        QVERIFY(warning.text().startsWith(QStringLiteral("?  [")));
        QVERIFY(error.text().startsWith(QStringLiteral("!  [")));
        const QColor warningColour = warning.charFormat().foreground().color();
        const QColor errorColour = error.charFormat().foreground().color();
        QVERIFY(warning.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(error.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!info.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(warningColour != errorColour);
        QVERIFY(warning.blockFormat().background() != error.blockFormat().background());

        // The newest entry is in view.
        QScrollBar* bar = w.memNotes->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        // Once the service has closed, the window shows exactly the engine's log.
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
        lines = memoLines(w);
        const auto& engineLog = syss_MemoLines();
        QCOMPARE(size_t(lines.size()), engineLog.size());
        size_t i = 0;
        for (const std::string& l : engineLog) QCOMPARE(lines[int(i++)], QString::fromStdString(l));
    }

    // The close box during a tick: the shop transfer in flight is aborted,
    // the tick ends, and only then does the service tear down. The trigger
    // whose call was cut short stays waiting.
    void closingDuringATickAbortsTheTransferAndWaitsForTheTick() {
        auto shop = startShop(60000);
        Erp erp;
        erp.addRow(shop->baseUrl() + "/");
        std::atomic<bool> inCall{false}, returned{false}, connectedAfter{false};
        std::string callError;
        secss_Routines().ProcessStockItem = [&](TTrigger& t, TWooCommerceAPI& api) {
            inCall = true;
            const bool ok = api.RetrieveProductBySku(t.StockCode);
            callError = api.LastErrorMessage();
            // Nothing was torn down under the tick's feet.
            connectedAfter = cData && cData->Connected() && gData && gData->Connected();
            returned = true;
            if (ok) t.Status = kTrigDone;
            t.ReturnMsg = ok ? "found" : callError;
            return ok;
        };
        TfrmMAIN000 w(erp.options("AUTO"));
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(inCall.load(), kWaitMs);

        w.close();  // returns at once: the window does not wait for the tick
        QVERIFY(w.isVisible());
        QVERIFY(!w.btnStop->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);  // far less than the shop's 60 s
        QVERIFY(returned.load());
        QVERIFY(connectedAfter.load());
        QVERIFY2(callError.find("cancelled because the service is closing") != std::string::npos, callError.c_str());
        QCOMPARE(erp.trigger("STKMST", "Status"), std::string("0"));
        QCOMPARE(erp.trigger("STKMST", "ReturnMsg"), std::string(""));
        QCOMPARE(erp.trigger("STKBAL", "Status"), std::string("0"));
        QVERIFY(memoHasPrefix(w, QStringLiteral("Closing: trigger ")));
        QVERIFY(cData == nullptr);
        QVERIFY(w.ServiceEnded());
        QVERIFY(!w.StartupFailed());
    }

    void statusBarPainterFillsByType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("text");
        QTest::newRow("Msg") << "Msg" << QColor(213, 255, 213) << QColor(Qt::black);
        QTest::newRow("Info") << "Info" << QColor(255, 243, 159) << QColor(Qt::black);
        QTest::newRow("Error") << "Error" << QColor(255, 0, 0) << QColor(Qt::white);
        QTest::newRow("Warn") << "Warn" << QColor(255, 255, 0) << QColor(Qt::black);
        QTest::newRow("Alert") << "Alert" << QColor(255, 166, 166) << QColor(Qt::black);
        QTest::newRow("other") << "Note" << QColor() << QColor();
    }
    void statusBarPainterFillsByType() {
        QFETCH(QString, type);
        QFETCH(QColor, fill);
        QFETCH(QColor, text);
        TStatusBar bar;
        bar.AddPanel(QString(), 220, TStatusBar::PanelStyle::OwnerDraw);
        bar.AddPanel(QStringLiteral("plain"), 100);
        bar.onDrawPanel = [&bar](QPainter& p, int panel, const QRect& r) { sfg_StatusBarDisplay(bar, p, panel, r); };
        bar.resize(400, 24);
        gStatusType1 = type.toStdString();
        gStatusMsg1 = "MMMMMMMM";
        const QImage img = bar.grab().toImage();
        const QRect r = bar.PanelRect(0);
        const QColor background = bar.palette().color(QPalette::Window);
        // Right of the text: only the fill (or the bar's own colour).
        const QColor corner = img.pixelColor(r.right() - 4, r.center().y());
        QCOMPARE(corner, fill.isValid() ? fill : background);
        // The text starts 30 pixels in, in the type's colour.
        const QRect textArea(r.left() + kStatusTextLeft, r.top() + kStatusTextTop, 100, r.height() - 4);
        if (text.isValid()) QVERIFY(countPixels(img, textArea, [&](QColor c) { return c == text; }) > 10);
        // Left of the text: the icon, 6 pixels in.
        const QRect iconArea(r.left() + kStatusIconLeft, r.top(), 16, r.height());
        const QColor base = fill.isValid() ? fill : background;
        QVERIFY(countPixels(img, iconArea, [&](QColor c) { return c != base; }) > 10);
        QVERIFY(countPixels(img, QRect(r.left() + 2, r.top() + 2, 3, r.height() - 4),
                            [&](QColor c) { return c != base; }) == 0);
    }

    void commandLineIsTheHeadlessOne() {
        std::ostringstream out, err;
        TServiceThread::Options o;
        QCOMPARE(gui_ParseCommandLine({"tobrix-gui", "WEB", "01", "001", "AUTO", "--config", "/x/t.ini", "--home", "/h",
                                       "--sql-trace", "/h/trace.sql"},
                                      o, out, err),
                 -1);
        QCOMPARE(o.args.appName, std::string("WEB"));
        QCOMPARE(o.args.co, std::string("01"));
        QCOMPARE(o.args.branch, std::string("001"));
        QCOMPARE(o.args.autoStart, std::string("AUTO"));
        QCOMPARE(o.configPath, std::string("/x/t.ini"));
        QCOMPARE(o.homePath, std::string("/h"));
        QCOMPARE(o.sqlTracePath, std::string("/h/trace.sql"));

        // Without --config: TOBRIX_CONFIG, /etc/tobrix/tobrix.ini, the
        // program folder, as for the headless service.
        o = {};
        setenv("TOBRIX_CONFIG", "/e/t.ini", 1);
        QCOMPARE(gui_ParseCommandLine({"tobrix-gui", "WEB", "01", "001", "--home", "/h"}, o, out, err), -1);
        unsetenv("TOBRIX_CONFIG");
        QCOMPARE(o.configPath, std::string("/e/t.ini"));
        QCOMPARE(o.args.autoStart, std::string());

        err.str("");
        QCOMPARE(gui_ParseCommandLine({"tobrix-gui", "WEB", "01"}, o, out, err), 2);
        QVERIFY(err.str().find("APP, CO and BRANCH are required") != std::string::npos);
        QVERIFY(gui_ParseCommandLine({"tobrix-gui", "WEB", "01", "001", "--once"}, o, out, err) > 0);
        out.str("");
        QCOMPARE(gui_ParseCommandLine({"tobrix-gui", "--help"}, o, out, err), 0);
        QVERIFY(out.str().find("--sql-trace") != std::string::npos);
    }

    // The demo: one tick on the demo ERP and the seeded shop. With
    // TOBRIX_SCREENSHOT set, the window is saved there as a picture.
    void demoTick() {
        auto shop = startShop();
        test::TempDir dir;
        DemoOptions d;
        d.dir = dir.path();
        d.storeURL = shop->baseUrl() + "/";
        d.consumerKey = "ck_test_key";
        d.consumerSecret = "cs_test_secret";
        const DemoFiles files = app_BuildDemo(d);
        TServiceThread::Options o;
        o.args = ServiceArgs{"DEMO", files.co, files.branch, "AUTO"};
        o.configPath = files.config;
        o.homePath = files.dir;
        TfrmMAIN000 w(o);
        w.resize(1000, 620);
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(memoHasPrefix(w, QStringLiteral("Service synchronization paused until: ")), kWaitMs);
        QVERIFY(memoHas(w, QStringLiteral("5 records processed.")));
        QCOMPARE(w.lblCO->text(), QStringLiteral("Application Name: \"1\" DEMO"));
        QCOMPARE(w.lblCOName->text(), QStringLiteral("Processing Store: \"001\" Demo Online Store"));
        QCOMPARE(panel(w, 1), QStringLiteral("Interval: 2 Secs"));
        QVERIFY(w.btnStop->isVisible());
        const QString shot = qEnvironmentVariable("TOBRIX_SCREENSHOT");
        if (!shot.isEmpty()) QVERIFY(w.grab().save(shot));
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), kWaitMs);
    }
};

int main(int argc, char** argv) {
    // Runs without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ServiceWindowTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ServiceWindowTest.moc"
