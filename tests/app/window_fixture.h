// A main window with fakes for the conversion engine, the prompts and the
// post-batch actions.
#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "convert/conversion_engine.h"
#include "convert/progress_sink.h"

namespace app_test {

// Opens every input except those whose path contains "unopenable"; a started
// file runs until the test reports for it.
class FakeEngine : public engine::ConversionEngine {
public:
    media::Result OpenInput(const std::string& inputPath) override;
    media::Result Start(const std::string& outputPath, const settings::JobParams& params,
                        engine::ProgressSink& sink) override;
    void End() override;

    // Reports as the worker does, from the test's thread.
    bool Report(int32_t percent);
    void Fail(const std::string& reason);
    // What the worker says of the running file: a warning, and what it did
    // to the pictures.
    void Warn(const std::string& text);
    void Note(const std::string& words);
    bool running() const { return sink_ != nullptr; }

    void ChooseTracks(const media::TrackRequest& t) override { tracks.push_back(t); }
    void SetFactEdits(const engine::FactEdits& f) override { facts.push_back(f); }
    // Whether the file that ended found a file at its output name and kept it.
    bool EarlierOutputKept() const override { return earlierKept; }
    bool earlierKept = false;

    std::vector<std::string> opened;
    std::vector<media::TrackRequest> tracks;  // chosen before each open
    std::vector<engine::FactEdits> facts;    // set before each start
    std::vector<std::string> started;
    int ends = 0;

private:
    engine::ProgressSink* sink_ = nullptr;
};

// Records what the window asked, in order.
class FakePrompts : public app::WindowPrompts {
public:
    QStringList ChooseInputFiles(QWidget*) override;
    QString ChooseOutputFolder(QWidget*, const QString&) override;
    std::optional<settings::ConversionSettings> EditSettings(
        QWidget*, const settings::ConversionSettings&) override;
    std::optional<app::RowChoice> EditRowTracks(QWidget*, const QString& inputPath,
                                                const media::TrackPreferences& preferences,
                                                const app::RowChoice& current) override;
    void ShowFailedNotice(QWidget*, const QStringList& failures) override;
    std::optional<app::NextStepChoice> AskNextStep(QWidget*, const std::vector<app::DeviceDrive>&,
                                                   int pspDrive,
                                                   const std::string& pspDrivePath) override;
    bool ConfirmCloseDuringConversion(QWidget*) override;
    void ShowAbout(QWidget*) override;
    void OpenUrl(QWidget*, const QUrl& url) override;

    QStringList filesToAdd;
    QString folderToChoose;
    std::optional<app::NextStepChoice> nextStep;
    int askedDrive = -2;         // the preselection "Next step" was given
    std::string askedDrivePath;
    bool confirmClose = true;
    // Runs while the close question is open, before it is answered.
    std::function<void()> whileAskingToClose;
    std::vector<std::string> log;  // "failed-notice", "next-step", "confirm-close", ...
    QStringList failures;          // the failed-files notice's list
    // "Tracks and Title": what it was opened with, and its answer.
    std::optional<app::RowChoice> rowChoice;
    QString tracksInput;
    media::TrackPreferences tracksPreferences;
    app::RowChoice tracksCurrent;
};

class FakeActions : public app::PostBatchActions {
public:
    void OpenOutputFolder(const std::string& folder) override;
    void AddToLibrary(const app::DeviceDrive& ipod, const std::string&,
                      const std::vector<engine::FileListEntry>& rows) override;
    void CopyToDevice(const app::DeviceDrive& drive,
                      const std::vector<engine::FileListEntry>& rows) override;
    std::vector<app::DeviceDrive> Drives() override { return drives; }
    void PowerOff() override;
    bool Busy() const override { return busy; }
    void Cancel() override { log.push_back("cancel"); }

    bool busy = false;
    std::vector<app::DeviceDrive> drives;
    std::vector<std::string> log;  // "open-folder", "library", "copy", "power-off"
    std::vector<std::string> rowsHanded;
    std::string ipodPath;  // where the last AddToLibrary went
};

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;
    // With `settingsFile`, the window saves its settings there.
    app::MainWindow& Make(const settings::DeviceProfile& profile = settings::IpodProfile(),
                          std::optional<settings::ConversionSettings> s = std::nullopt,
                          const std::filesystem::path& settingsFile = {});
    // Adds rows for these names (folder "/in/").
    void AddRows(const std::vector<std::string>& names);
    std::vector<std::string> Names() const;
    std::vector<std::string> Statuses() const;
    void Focus(int row);
    void Select(const std::vector<int>& rows);
    std::vector<int> SelectedRows() const;
    // Lets queued calls run.
    static void Settle();

    FakeEngine engine;
    FakePrompts prompts;
    FakeActions actions;
    std::filesystem::path listFile;  // where Make's window keeps its list; empty: nowhere
    app::BatchNotifier* notifier = nullptr;  // where Make's window sends its batch-end notice
    std::unique_ptr<app::MainWindow> window;
};

}  // namespace app_test
