/*
 * Plain functions that let callers work whole-run charts through a panel and a control number
 * instead of chart objects. Each chart call first resolves its control through FindRunChart,
 * returns UIE_BAD_CONTROL when that fails, and then hands over to the RunChart, which keeps the
 * state; nothing is stored here. Values come back through pointers that may be null when the
 * caller does not need them. Saving pictures goes another way: it accepts controls of other kinds
 * too and works from their widgets.
 */
#include "runtime/ui/runchart_api.h"

#include "runtime/ui/internal.h"
#include "runtime/ui/runchart.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <string>
#include <vector>

using namespace rt;

namespace {
// A control of another kind, or a chart control without its chart, is reported under the name op
// and yields nullptr.
RunChart* FindRunChart(int panel, int control, const char* op) {
    Control* c = FindControl(panel, control, op);
    if (!c)
        return nullptr;
    if (c->kind != Kind::RunChart || !c->runChart) {
        ReportProgrammingError((std::string(op) + ": the control is no whole-run chart").c_str());
        return nullptr;
    }
    return c->runChart;
}
} // namespace

int SetRunChartData(int panel, int control, std::size_t rows, const double* x,
                    const std::int16_t* const* values) {
    RunChart* chart = FindRunChart(panel, control, "SetRunChartData");
    if (!chart)
        return UIE_BAD_CONTROL;
    // A call without rows needs no time array, so a null x is refused only when there are rows to
    // read.
    if (rows > 0 && !x)
        return UIE_BAD_VALUE;
    chart->setData(rows, x, values);
    return 0;
}

int SetRunChartRun(int panel, int control, std::shared_ptr<const rt::RunData> run, const int* columns) {
    RunChart* chart = FindRunChart(panel, control, "SetRunChartRun");
    if (!chart)
        return UIE_BAD_CONTROL;
    chart->setRun(std::move(run), columns);
    return 0;
}

int SetRunChartRuns(int panel, int control, int count, const std::shared_ptr<const rt::RunData>* runs,
                    const char* const* legends) {
    RunChart* chart = FindRunChart(panel, control, "SetRunChartRuns");
    if (!chart)
        return UIE_BAD_CONTROL;
    // The series go in first: a refusal ends the call before the loop uses count to index legends.
    if (!chart->setSeries(count, runs))
        return UIE_BAD_VALUE;
    for (int t = 0; t < count; ++t)
        chart->setTraceLegendText(t, FromLatin1(legends && legends[t] ? legends[t] : ""));
    return 0;
}

int SetRunChartLevel(int panel, int control, int visible, double value, const char* legend) {
    RunChart* chart = FindRunChart(panel, control, "SetRunChartLevel");
    if (!chart)
        return UIE_BAD_CONTROL;
    chart->setLevelLegendText(FromLatin1(legend ? legend : ""));
    chart->setLevel(visible != 0, value);
    return 0;
}

int ResetRunChartView(int panel, int control) {
    RunChart* chart = FindRunChart(panel, control, "ResetRunChartView");
    if (!chart)
        return UIE_BAD_CONTROL;
    chart->resetView();
    return 0;
}

int LinkRunChartTimeAxes(int panel, const int* controls, int count) {
    if (count < 1 || !controls)
        return UIE_BAD_VALUE;
    RunChart* first = FindRunChart(panel, controls[0], "LinkRunChartTimeAxes");
    if (!first)
        return UIE_BAD_CONTROL;
    // Each further chart is linked to the first as soon as it is found, so a bad control in the
    // middle leaves the earlier ones linked.
    for (int i = 1; i < count; ++i) {
        RunChart* other = FindRunChart(panel, controls[i], "LinkRunChartTimeAxes");
        if (!other)
            return UIE_BAD_CONTROL;
        first->linkTimeAxis(*other);
    }
    return 0;
}

int GetRunChartView(int panel, int control, double* from, double* to, int* wholeRun) {
    RunChart* chart = FindRunChart(panel, control, "GetRunChartView");
    if (!chart)
        return UIE_BAD_CONTROL;
    if (from)
        *from = chart->viewFrom();
    if (to)
        *to = chart->viewTo();
    if (wholeRun)
        *wholeRun = chart->showsWholeRun() ? 1 : 0;
    return 0;
}

int GetRunChartViewRows(int panel, int control, std::size_t* first, std::size_t* end) {
    RunChart* chart = FindRunChart(panel, control, "GetRunChartViewRows");
    if (!chart)
        return UIE_BAD_CONTROL;
    std::size_t a = 0, b = 0;
    chart->viewRows(&a, &b);
    if (first)
        *first = a;
    if (end)
        *end = b;
    return 0;
}

int SaveCtrlsDisplayToFile(int panel, const int* controls, int count, const char* path) {
    if (!path || !*path || count < 1 || !controls)
        return UIE_BAD_FILE;
    std::vector<QImage> pictures;
    // All pictures are taken before the file is touched, so a bad control leaves an existing file
    // as it was.
    for (int i = 0; i < count; ++i) {
        Control* c = FindControl(panel, controls[i], "SaveCtrlsDisplayToFile");
        if (!c || !c->widget)
            return UIE_BAD_CONTROL;
        pictures.push_back(c->widget->grab().toImage());
    }
    int width = 0, height = 0;
    for (const QImage& p : pictures) {
        width = std::max(width, p.width());
        height += p.height();
    }
    if (width <= 0 || height <= 0)
        return UIE_BAD_FILE;
    // Pictures of 400x200 and 300x100 give an image of 400x300: the second starts at y 200, and
    // the 100 columns right of it stay white. A new QImage holds undefined pixels, hence the fill.
    QImage all(width, height, QImage::Format_RGB32);
    all.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&all);
        int y = 0;
        for (const QImage& p : pictures) {
            painter.drawImage(0, y, p);
            y += p.height();
        }
    }
    return all.save(FromLatin1(path)) ? 0 : UIE_BAD_FILE;
}
