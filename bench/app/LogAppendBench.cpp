// What one log line costs when the log is already long: the incremental append
// against showing the whole buffer again, as a naive log would.
#include "app/MessageLog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

namespace {

constexpr int LinesBefore = 100000;

QString ManyLines()
{
    QString text;
    for (int i = 0; i < LinesBefore; ++i) {
        // The index makes each line differ, from 找到0个设备 up to 找到99999个设备.
        text += QStringLiteral("找到%1个设备\r\n").arg(i);
    }
    return text;
}

void BM_AppendToLongLog(benchmark::State& state)
{
    QPlainTextEdit pane;
    pane.resize(800, 150);
    pane.show();
    MessageLog log;
    log.SetPane(&pane);
    log.Append(ManyLines());
    // Handles the events left by the fill before timing starts, so the loop does not pay for them.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        log.Append(QStringLiteral("开始搜索...\r\n"));
        // Kept inside the timed loop so that repainting the shown pane counts as part of a line's
        // cost.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_AppendToLongLog)->Unit(benchmark::kMicrosecond);

void BM_ReplaceWholeLongLog(benchmark::State& state)
{
    QPlainTextEdit pane;
    pane.resize(800, 150);
    pane.show();
    QString buffer = ManyLines();
    pane.setPlainText(buffer);
    for (auto _ : state) {
        buffer += QStringLiteral("开始搜索...\n");
        pane.setPlainText(buffer);
        QCoreApplication::processEvents();
    }
}
// The count is fixed because every pass lays out the whole text again; the buffer grows a line
// each time, so the fifth pass shows 100005 lines.
BENCHMARK(BM_ReplaceWholeLongLog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a non-empty
    // value from the environment wins.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
