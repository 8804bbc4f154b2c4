/*
 * Follows an upload from its text helpers through the whole job to the model action that starts
 * it. The job checks the configuration, scheme and project path, then runs xcodebuild twice from a
 * folder of its own, first to archive and then to export. A simulated machine answers for the
 * programs and records their arguments. The job fixture hands the folder of one run to the next as
 * the previous one, which is how cleanup between jobs is seen. The last fixture goes through the
 * model instead, where the limit of one job at a time is kept.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Xcode/XcodeApplicationLookup.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"
#include "Tarnwick/Xcode/XcodeUpload.hpp"
#include "Foundation/Paths.hpp"
#include "Tarnwick/Model/tests/StartedModelFixture.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Without a team the key is left out but its line break stays, so an empty line comes before the
// closing tags. An empty team counts as none. The team is escaped for XML, so A&B<C> becomes
// A&amp;B&lt;C&gt;.
TEST(XcodeUploadTexts, ExportOptionsAreExactToTheByte) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\"><dict>\n"
                             "<key>method</key><string>app-store-connect</string>\n"
                             "<key>destination</key><string>upload</string>\n";
    EXPECT_EQ(uploadExportOptionsText(std::nullopt), head + "\n</dict></plist>");
    EXPECT_EQ(uploadExportOptionsText(""), head + "\n</dict></plist>");
    EXPECT_EQ(uploadExportOptionsText("A&B<C>"), head + "<key>teamID</key><string>A&amp;B&lt;C&gt;</string>\n</dict></plist>");
}

// The last line that mentions an error wins, trimmed, so the closing "** ARCHIVE FAILED **" does
// not hide the cause. When no line qualifies, the message names the exit status.
TEST(XcodeUploadTexts, FailuresReadFromTheLastErrorLineAndShowEightyCharacters) {
    EXPECT_EQ(xcodebuildFailureMessage(bytesOf("building\n\t error: no signing identity  \n** ARCHIVE FAILED **\n"), 65),
              "error: no signing identity");
    EXPECT_EQ(xcodebuildFailureMessage(bytesOf("one ERROR here\nerror two\n\n"), 1), "error two");
    EXPECT_EQ(xcodebuildFailureMessage(bytesOf("nothing useful\n"), 65), "xcodebuild failed (status 65)");
    EXPECT_EQ(xcodebuildFailureMessage(bytesOf("error \xff\n"), 70), "xcodebuild failed (status 70)") << "output that is not UTF-8 counts as empty";

    EXPECT_EQ(uploadFailureDetail(std::nullopt), std::nullopt);
    EXPECT_EQ(uploadFailureDetail(" \n \n"), std::nullopt);
    EXPECT_EQ(uploadFailureDetail(std::string(80, 'x')), std::string(80, 'x'));
    // The limit of 80 includes the ellipsis: 200 characters become 79 and the ellipsis, while
    // exactly 80 stay as they are.
    EXPECT_EQ(uploadFailureDetail(std::string(200, 'y')), std::string(79, 'y') + "…");
    // Characters are counted, not bytes. é takes two bytes in UTF-8 but counts once, which leaves
    // room for 78 more letters and the ellipsis.
    EXPECT_EQ(uploadFailureDetail("  é" + std::string(90, 'e')), "é" + std::string(78, 'e') + "…");
}

// Slashes and NUL characters become underscores, so a scheme such as "../x" names an entry inside
// the job's folder and cannot lead out of it.
TEST(XcodeUploadTexts, TheSchemeIsOnePathComponentAndNamesAreQuotedForXcode) {
    EXPECT_EQ(uploadArchiveName("Shop"), "Tarnwick-Shop.xcarchive");
    EXPECT_EQ(uploadArchiveName("../x"), "Tarnwick-.._x.xcarchive");
    // The explicit length of 5 keeps the NUL; built from the literal alone, the string would end
    // after "a/b".
    EXPECT_EQ(uploadArchiveName(std::string("a/b\0c", 5)), "Tarnwick-a_b_c.xcarchive");
    // The name ends in a backslash, which has to be doubled or it would escape the closing quote
    // of the AppleScript string.
    const std::string script = xcodeWorkspacePathScript("Xcode", "My \"App\\");
    EXPECT_NE(script.find("(every workspace document whose name is \"My \\\"App\\\\\")"), std::string::npos);
    EXPECT_TRUE(script.starts_with("tell application \"Xcode\"\n    set targetDoc to missing value\n"));
    EXPECT_TRUE(script.ends_with("    return path of targetDoc\nend tell"));
}

// Jobs take their process runner from Services::current(), while the checks read sim.processes, so
// the cases depend on both being the same runner. The paths are built from home, which therefore
// has to be declared before them.
struct XcodeUploadJobTest : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    test::TemporaryHome home;
    fs::path root = home.path() / "private";
    fs::path ascPath = home.path() / "asc.json";
    std::vector<UploadStatus> statuses;
    std::vector<fs::path> folders;
    std::optional<fs::path> previous;

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    void writeConfig(const std::string& json) { ASSERT_TRUE(files::writeAtomically(ascPath, json)); }
    void writeGoodConfig(bool team = true) {
        writeConfig(std::string(R"({"keyID":"K1","issuerID":"I1","keyPath":"/keys/k.p8")") + (team ? R"(,"teamID":"T9"})" : "}"));
    }
    // Statuses start afresh with each run, but folders pile up over the whole test, so an index
    // into folders counts the jobs that made one.
    void run(std::optional<std::string> scheme, std::optional<std::string> path, std::string workspace = "App") {
        statuses.clear();
        XcodeUploadRequest request { std::move(scheme), std::move(workspace), std::move(path), ascPath, root, previous };
        auto job = runXcodeUploadJob(
            platform::Services::current().processes, request, [this](const fs::path& f) { folders.push_back(f); },
            [this](UploadStatus s) { statuses.push_back(std::move(s)); });
        // Each check moves the virtual clock on by 0.1 seconds, which lets simulated processes
        // finish while the job is being waited for.
        ASSERT_TRUE(loop.runUntil([&] {
            loop.advance(0.1);
            return job.isFinished();
        }, 20));
        // A job that ends before making a folder leaves the earlier value in place, so the next
        // job is still told about the last folder made.
        if (!folders.empty()) previous = folders.back();
    }
    // The Xcode query and the builds share one record, so runs are picked out by program; the
    // order of the runs is kept.
    std::vector<platform::ProcessRequest> runsOf(const char* program) const {
        std::vector<platform::ProcessRequest> out;
        for (const auto& r : sim.processes.runs())
            if (r.executable == program) out.push_back(r);
        return out;
    }
    // A missing directory sets the error code and counts as zero, so zero means either an empty
    // root or one that was never made.
    std::size_t entriesUnder(const fs::path& dir) const {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) ++n;
        return n;
    }
};

TEST_F(XcodeUploadJobTest, EarlyFailuresStartNoXcodebuild) {
    run("Shop", "/p/App.xcworkspace");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::missingConfiguration) }));
    // The file exists but lacks keyPath, which is reported just like a missing file.
    writeConfig(R"({"keyID":"K","issuerID":"I"})");
    run("Shop", "/p/App.xcworkspace");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::missingConfiguration) }));
    writeGoodConfig();
    run("", "/p/App.xcworkspace");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::noScheme) }));
    // An empty path means it is known that there is no project, whereas nullopt below makes the
    // job ask Xcode for it.
    run("Shop", "");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::noProject) }));
    EXPECT_TRUE(sim.processes.runs().empty()) << "a known empty path does not ask Xcode";
    // Xcode names no workspace.
    sim.processes.respond(xcodeScriptProgram, std::nullopt, 0, "\n");
    run("Shop", std::nullopt);
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::noProject) }));
    ASSERT_EQ(runsOf(xcodeScriptProgram).size(), 1u);
    EXPECT_EQ(runsOf(xcodeScriptProgram)[0].arguments,
              (Strings { "-e", xcodeTimeoutWrapped(xcodeWorkspacePathScript("Xcode", "App"), xcodeScriptTimeoutSeconds) }));
    EXPECT_GT(runsOf(xcodeScriptProgram)[0].timeout, 0) << "the query is bounded";
    EXPECT_TRUE(runsOf(xcodebuildProgram).empty());
}

// One simulated answer serves both xcodebuild runs. Spaces and the line break around the path from
// Xcode are trimmed, and its .xcodeproj ending selects the -project option.
TEST_F(XcodeUploadJobTest, ArchivesThenExportsWithTheExactArgumentsInAFolderOfItsOwn) {
    writeGoodConfig();
    sim.processes.respond(xcodeScriptProgram, std::nullopt, 0, "  /p/App.xcodeproj\n");
    sim.processes.respond(xcodebuildProgram, std::nullopt, 0);
    run("Shop", std::nullopt);
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = folders[0];
    EXPECT_EQ(folder.parent_path(), root);
    struct stat st {};
    // lstat does not follow a symbolic link, so the mode read is that of the entry itself: access
    // for the owner alone.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const fs::path archive = folder / "Tarnwick-Shop.xcarchive";
    // Uploading is reported between the two builds; the archiving status is not the job's and
    // comes from the model.
    EXPECT_EQ(statuses, (std::vector { UploadStatus::uploading(), UploadStatus::uploaded(archive) }));
    const auto builds = runsOf(xcodebuildProgram);
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].arguments, (Strings { "-project", "/p/App.xcodeproj", "-scheme", "Shop", "-archivePath", archive.string(),
                                              "archive", "-allowProvisioningUpdates", "-authenticationKeyPath", "/keys/k.p8",
                                              "-authenticationKeyID", "K1", "-authenticationKeyIssuerID", "I1" }));
    const fs::path options = folder / "Tarnwick-ExportOptions.plist";
    // The export reads the archive from the same path the first build wrote, and passes the same
    // key options again.
    EXPECT_EQ(builds[1].arguments, (Strings { "-exportArchive", "-archivePath", archive.string(), "-exportOptionsPlist",
                                              options.string(), "-allowProvisioningUpdates", "-authenticationKeyPath",
                                              "/keys/k.p8", "-authenticationKeyID", "K1", "-authenticationKeyIssuerID", "I1" }));
    // The folder and its files outlive a successful job, since uploaded() hands out the archive
    // path; the next job clears them away.
    EXPECT_EQ(stringOf(*files::readFile(options)), uploadExportOptionsText("T9"));
    EXPECT_FALSE(builds[0].environment) << "without an Xcode copy the environment is inherited";

    // The next job removes this one's folder, and only that.
    ASSERT_TRUE(files::writeAtomically(root / "someone-elses.txt", std::string("keep")));
    writeGoodConfig(false);
    run("../x", "/p/App.xcworkspace");
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(root / "someone-elses.txt"));
    // The record still holds the two builds of the first job, so index 2 is this job's archive
    // step. Argument 5 is the value after -archivePath.
    EXPECT_EQ(runsOf(xcodebuildProgram)[2].arguments[0], "-workspace");
    EXPECT_EQ(runsOf(xcodebuildProgram)[2].arguments[5], (folders[1] / "Tarnwick-.._x.xcarchive").string());
    EXPECT_EQ(stringOf(*files::readFile(folders[1] / "Tarnwick-ExportOptions.plist")), uploadExportOptionsText(std::nullopt));
}

TEST_F(XcodeUploadJobTest, AFailedJobLeavesNothingBehind) {
    writeGoodConfig();
    // No xcodebuild on this machine.
    run("Shop", "/p/App.xcworkspace");
    // A program without a simulated answer cannot start, and that has a text of its own, apart
    // from a build that ran and failed.
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed(UploadText::couldNotRun) }));
    EXPECT_EQ(entriesUnder(root), 0u);

    // Status 65 ends the job at the archive step, so no uploading status appears before the
    // failure.
    sim.processes.respond(xcodebuildProgram, std::nullopt, 65, "Compiling\nerror: Signing requires a team\n** ARCHIVE FAILED **\n");
    run("Shop", "/p/App.xcworkspace");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed("error: Signing requires a team") }));
    EXPECT_EQ(entriesUnder(root), 0u);


    // No output line mentions an error, so the message falls back to the exit status.
    sim.processes.respond(xcodebuildProgram, std::nullopt, 65, "warning: nothing to see\n");
    run("Shop", "/p/App.xcworkspace");
    EXPECT_EQ(statuses, (std::vector { UploadStatus::failed("xcodebuild failed (status 65)") }));
    EXPECT_EQ(entriesUnder(root), 0u);
}

TEST_F(XcodeUploadJobTest, TheDeveloperFolderOfThePreferredXcodeIsPassedOn) {
    writeGoodConfig();
    const fs::path xcodeApp = home.path() / "Apps/Xcode-beta.app";
    fs::create_directories(xcodeApp / "Contents/Developer");
    auto& lookup = XcodeApplicationLookup::shared();
    // The lookup is shared by the whole process, so the replaced function has to be put back or
    // later tests would find this copy of Xcode.
    const auto saved = lookup.installedCopies;
    // The lambda refers to the local xcodeApp, so it must not stay installed once this test
    // returns.
    lookup.installedCopies = [&](const std::string&) { return std::vector { xcodeApp }; };
    sim.processes.respond(xcodebuildProgram, std::nullopt, 0);
    run("Shop", "/p/App.xcworkspace");
    // Restored ahead of the assertions below, because a failed ASSERT returns from the test at
    // once.
    lookup.installedCopies = saved;
    const auto builds = runsOf(xcodebuildProgram);
    ASSERT_FALSE(builds.empty());
    ASSERT_TRUE(builds[0].environment);
    // DEVELOPER_DIR tells xcodebuild which Xcode's tools to use. HOME is checked as well to show
    // that the environment handed over holds more than the added variable.
    EXPECT_EQ(builds[0].environment->at("DEVELOPER_DIR"), (xcodeApp / "Contents/Developer").string());
    EXPECT_EQ(builds[0].environment->at("HOME"), home.path() / "home");
}
struct IslandUploadAction : test::StartedModelFixture {
    test::TemporaryHome home;
};

TEST_F(IslandUploadAction, OneJobAtATimeEndsHereWithoutXcodebuildAndLeavesNothing) {
    // The model is given no configuration path here, so the file has to lie at the default one.
    ASSERT_TRUE(files::writeAtomically(ASCConfig::defaultPath(), std::string(R"({"keyID":"K","issuerID":"I","keyPath":"/k.p8"})")));
    model->activeXcodeScheme = std::optional<std::string>("Shop");
    model->selectedXcodeWorkspacePath = "/p/App.xcworkspace";
    std::vector<UploadStatus> statuses;
    model->onUploadStatus = [&](const UploadStatus& s) { statuses.push_back(s); };
    model->archiveAndUpload();
    // The second call comes while the first upload is in flight and is ignored, which is why only
    // one archiving status is recorded below.
    model->archiveAndUpload();
    EXPECT_TRUE(model->uploadInFlight);
    // The event is already showing before the loop has run, so the user sees it at once.
    EXPECT_EQ(model->activeEvent.get()->title, "Archiving…");
    ASSERT_TRUE(loop.runUntil([&] {
        loop.runUntilIdle();
        return !model->uploadInFlight;
    }));
    EXPECT_EQ(statuses, (std::vector { UploadStatus::archiving(), UploadStatus::failed(UploadText::couldNotRun) }));
    EXPECT_EQ(model->activeEvent.get()->title, "Upload Failed");
    EXPECT_EQ(model->activeEvent.get()->detail, "Couldn’t run xcodebuild");
    std::error_code ec;
    // With an error code is_empty returns false for a missing folder instead of throwing, so the
    // second test accepts a folder that was never made.
    EXPECT_TRUE(std::filesystem::is_empty(Paths::runtime(), ec) || !std::filesystem::exists(Paths::runtime()));
    // Opening a project holds the upload back, and nothing is reported.
    model->isOpeningXcodeProject = true;
    model->archiveAndUpload();
    // The two are the archiving and failed statuses of the first upload; the refused call adds
    // none.
    EXPECT_EQ(statuses.size(), 2u);
}

}
}
