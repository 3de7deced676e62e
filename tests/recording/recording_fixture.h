#pragma once
// A started station with scripted pop-ups and helpers that set the working configuration as a
// closed pop-up or a loaded configuration would, for the recording steps of a run.
#include "config/config_model.h"
#include "link/measurement.h"
#include "link/slots.h"
#include "recording/recording.h"
#include "runtime/ui/scripted_popups.h"
#include "runtime/ui/userint.h"
#include "tests/support/station_fixture.h"
#include "ui/ids.h"
#include "ui/panelset.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace rectest {
// Scripted pop-ups that also keep what the file dialogs were asked with.
class Popups : public rt::ScriptedPopups {
  public:
    struct FileRequest {
        std::string title, directory, fileName, filter;
        int button;
    };
    PopupAnswer respond(const PopupRequest& r) override {
        if (r.kind == PopupKind::FileSelect)
            files.push_back({r.title ? r.title : "", r.defaultDirectory ? r.defaultDirectory : "",
                             r.defaultFileName ? r.defaultFileName : "", r.filter ? r.filter : "",
                             r.buttonLabel});
        if (r.kind == PopupKind::Choice && onChoice)
            onChoice();
        return ScriptedPopups::respond(r);
    }
    std::vector<FileRequest> files;
    // Runs when a question with three answers is shown, before it is answered (what the operator
    // does meanwhile, e.g. free space on the disk).
    std::function<void()> onChoice;
};

class RecordingTest : public testsupport::StationTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Parameter n's check box and text (value for 1 to 5, name for 6 to 10).
    void setParameter(int n, bool enabled, const std::string& text);
    void setParameterInName(int n, bool on);
    // Enables sensor n for the run and gives its sensor panel a name.
    void enableSensor(int n, const std::string& name);
    void setSensorName(int n, const std::string& name);
    // Saving on, automatic names in `dir` with `ext`, exactly the listed DATA k selected.
    void setOutput(const std::string& dir, const std::string& ext, std::initializer_list<int> columns);
    void setExtension(const std::string& ext);
    void setSaving(bool on);
    void setManual(bool on);
    // TakeRecordingOptions, AskProductParameters, BuildOutputFileNames, CreateOutputFiles; false at
    // the first step that fails.
    bool setUpRun();
    // The values of the next row(s), DATA1 first; appendRow writes them as a row of the sensor.
    void setMeasurement(std::initializer_list<int> dataFrom1);
    void appendRow(int sensor);
    std::string status(int n) const;
    std::string compactStatus(int n) const;
    std::string outputName(int n) const { return OutputFileNames[static_cast<std::size_t>(n - 1)]; }
    // Paths under the program directory, joined as the platform joins them.
    std::string inDir(const std::string& name) const;

    Popups popups_;
    Measurement measurement_;
    // What the configuration pop-ups last held; every setter stores it as the working configuration.
    PanelConfiguration config_;
};

// The date and time fields of a row, and everything after them.
struct Row {
    std::string date, time, rest;
};
// Splits a file's rows (the lines after the header's DATE line); a half row fails the test.
std::vector<Row> RowsOf(const std::string& file);
// Whether a row's date and time look as the platform writes them (MM-DD-YYYY, HH:MM:SS).
bool LooksLikeClock(const Row& row);

// Makes a file impossible to open for writing, and writable again. As an ordinary user the file
// is made read-only; root may write read-only files, so for root a directory takes the file's
// place for that time.
void MakeUnwritable(const std::string& path);
void MakeWritable(const std::string& path);
} // namespace rectest
