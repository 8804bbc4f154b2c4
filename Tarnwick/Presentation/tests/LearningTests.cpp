/*
 * Drives the fixture's presentation through three teaching flows, the setup steps, the navigation
 * lesson and the per-topic practices, and checks both its live state and what it leaves in user
 * defaults or on disk. The setup tests read progress back through the standard defaults object,
 * where the presentation stores it under the setup keys. Practice signals that travel by
 * subscription arrive on a later turn, so those tests run the loop before they expect a result.
 * The file tests point TMPDIR below HOME first, then inspect the practice sandbox and the trash
 * with real file calls.
 */
#include <cstdlib>
#include <filesystem>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Logger.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Sim/SimFileServices.hpp"
#include "Tarnwick/Files/FilesPlatform.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Presentation/tests/PresentationFixture.hpp"

namespace tarnwick::test {
namespace learningtests {

namespace {

namespace fs = std::filesystem;
using Kind = IslandNavigationLesson::Event::Kind;
using Outcome = IslandNavigationLesson::Outcome;
using Step = IslandSetupStep;

struct Learning : PresentationFixture {
    // Held by reference, so a value the presentation stores later is visible here and a value set
    // here is visible to it.
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(Learning, SetupStepsStoreWhereToResumeAndPuttingOffMarksIt) {
    // Set beforehand so that the check after the first step proves a removal; without it the key
    // could be absent simply because nothing had written it.
    defaults.set(setupKeys::deferred, PlistValue(true));
    presentation.goToSetupStep(IslandSetupStep::glass);
    EXPECT_EQ(defaults.integer(setupKeys::resumeStep), int(IslandSetupStep::glass));
    // Asks for the object rather than the boolean, because a stored false and a removed key would
    // look alike through boolForKey.
    EXPECT_FALSE(defaults.object(setupKeys::deferred));
    presentation.goToSetupStep(IslandSetupStep::glass);
    EXPECT_TRUE(presentation.setupMovedForward.get()) << "the same step counts as forward";
    // Tour comes before glass in the flow, so this move counts as going back, yet the resume step
    // still follows it.
    presentation.goToSetupStep(IslandSetupStep::tour);
    EXPECT_FALSE(presentation.setupMovedForward.get());
    // Dismissing keeps the resume step at tour and adds the deferred mark, whereas finishing,
    // further down, removes the resume step and stores completion instead.
    presentation.dismissSetup();
    EXPECT_EQ(presentation.setupStep.get(), std::nullopt);
    EXPECT_TRUE(defaults.boolForKey(setupKeys::deferred));
    EXPECT_EQ(defaults.integer(setupKeys::resumeStep), int(IslandSetupStep::tour));
    presentation.startSetup(IslandSetupStep::files);
    presentation.finishSetup();
    EXPECT_FALSE(defaults.object(setupKeys::resumeStep));
    EXPECT_TRUE(defaults.boolForKey(setupKeys::completed));
}

TEST_F(Learning, ReachingTheNotificationsStepCountsItAsPractisedOnce) {
    // The widgets step is the counterexample: passing through a step does not by itself mark a
    // topic as practised.
    presentation.goToSetupStep(IslandSetupStep::widgets);
    EXPECT_TRUE(presentation.practicedTopics->empty());
    presentation.goToSetupStep(IslandSetupStep::notifications);
    EXPECT_TRUE(presentation.practicedTopics->contains(IslandLearningTopic::notifications));
    // Compares the whole stored list, so a second entry for the same topic would fail as well.
    // Topics are stored by name, not by number.
    EXPECT_EQ(defaults.stringArray(practicedTopicsKey), std::vector<std::string> { "notifications" });
}

TEST_F(Learning, ClosingTheSettingsDuringSetupPutsTheSetupOff) {
    presentation.startSetup(IslandSetupStep::apps);
    ASSERT_TRUE(expanded());
    // Leaving by way of the settings has the same effect as dismissSetup: the step is cleared and
    // the deferred mark is stored.
    presentation.closeSettings();
    EXPECT_EQ(presentation.setupStep.get(), std::nullopt);
    EXPECT_TRUE(defaults.boolForKey(setupKeys::deferred));
}

TEST_F(Learning, TheLessonAdvancesThroughTheEventsItWaitsFor) {
    presentation.startNavigationLesson();
    ASSERT_TRUE(presentation.navigationLesson.get());
    ASSERT_TRUE(expanded());
    EXPECT_EQ(presentation.learningPanelHeight(), 230);
    // An event the current step does not wait for is dropped, not kept for later: the position
    // stays 0 and the next matching event takes it to 1.
    presentation.recordNavigationLessonEvent({ Kind::pageChanged, false });
    EXPECT_EQ(presentation.navigationLesson->value().position(), 0) << "not this step's event";

    presentation.showPrimaryDock(PrimaryDock::pages);  // step 0: pages revealed
    EXPECT_EQ(presentation.navigationLesson->value().position(), 1);
    EXPECT_EQ(presentation.currentNavigationLessonStep(), 1);
    presentation.openPage(model.pageIDs().front());  // step 1: page chosen
    EXPECT_EQ(presentation.navigationLesson->value().position(), 2);
    // Fixes the starting page, so the step of one begins at the first page whatever openPage left
    // expanded.
    presentation.expandedPage = model.pageIDs().front();
    presentation.stepPage(1, true);  // step 2: page stepped
    EXPECT_EQ(presentation.navigationLesson->value().position(), 3);
    EXPECT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages) << "step 3 starts with the page dock shown";
    presentation.beginPageEditing();  // step 3
    EXPECT_EQ(presentation.navigationLesson->value().position(), 4);
    // Beginning to edit completed step 3, but ending the edit does not complete step 4, so the
    // position has to stay at 4.
    presentation.endPageEditing();
    EXPECT_EQ(presentation.navigationLesson->value().position(), 4) << "no page was moved";
}

TEST_F(Learning, DuringTheLessonsOwnArrangingNoEventCounts) {
    presentation.startNavigationLesson();
    // The same showPrimaryDock call moves the position from 0 to 1 in the test above. With this
    // flag set it must not, or the lesson could complete its own steps while it sets the stage for
    // them.
    presentation.isArrangingNavigationStep = true;
    presentation.showPrimaryDock(PrimaryDock::pages);
    EXPECT_EQ(presentation.navigationLesson->value().position(), 0);
}

TEST_F(Learning, EndingTheLessonRestoresThePinAndThePage) {
    // Pins first, so that the lesson has a pin to take away and give back.
    presentation.togglePin();
    const auto page = presentation.expandedPage.get();
    presentation.startNavigationLesson();
    EXPECT_FALSE(presentation.isPinned.get());
    ASSERT_TRUE(presentation.practiceFiles.get());
    ASSERT_TRUE(presentation.practiceVault.get());
    // A second owner of the vault: the presentation drops its own pointer when the lesson ends,
    // and the lock state is read after that.
    auto vault = presentation.practiceVault.get();
    // Unlocked by hand, since a vault that was still locked would pass the final check without the
    // lesson doing anything.
    vault->isUnlocked = true;
    presentation.endNavigationLesson();
    EXPECT_TRUE(presentation.isPinned.get());
    EXPECT_EQ(presentation.expandedPage.get(), page);
    EXPECT_FALSE(presentation.practiceFiles.get());
    EXPECT_FALSE(presentation.practiceVault.get());
    EXPECT_FALSE(vault->isUnlocked.get()) << "the sample vault is locked";
    // Subscriptions made for the practice must not outlive it, or later activity would still be
    // reported to an ended lesson.
    EXPECT_TRUE(presentation.navigationPracticeCancellables.empty());
}

TEST_F(Learning, SkippingRecordsTheStepWithoutPractisingTheTopic) {
    presentation.startNavigationLesson();
    presentation.skipNavigationLessonStep();
    // A skip is appended to the outcomes like a completion, so the lesson moves on, but a lesson
    // with only skips does not earn the topic when it finishes.
    EXPECT_EQ(presentation.navigationLesson->value().outcomes, std::vector { Outcome::skipped });
    presentation.finishNavigationLesson();
    EXPECT_FALSE(presentation.practicedTopics->contains(IslandLearningTopic::navigation));
    EXPECT_TRUE(presentation.learningLibraryPresented.get()) << "back to the library";
}

TEST_F(Learning, TheDirectionOfAStepChangeFollowsTheFlowNotTheStoredNumbers) {
    // glass is stored as 14 and connections as 4, yet connections comes after glass.
    const struct { Step from, to; bool forward; } cases[] = {
        { Step::glass, Step::connections, true },
        { Step::connections, Step::glass, false },
        { Step::appearance, Step::tour, false },
        { Step::lockScreen, Step::faceUnlock, true },
        { Step::files, Step::files, true },
    };
    for (const auto& c : cases) {
        // Assigned directly, so the direction under test comes from the one goToSetupStep call
        // that follows. Judged by stored numbers, glass to connections would be 14 to 4 and count
        // as backward; the expected answer is forward. Staying on files counts as forward too.
        presentation.setupStep = c.from;
        presentation.goToSetupStep(c.to);
        EXPECT_EQ(presentation.setupMovedForward.get(), c.forward) << int(c.from) << " to " << int(c.to);
        EXPECT_EQ(defaults.integer(setupKeys::resumeStep), int(c.to));
    }
}

TEST_F(Learning, ATourLessonFinishedFromSetupGoesOnToAppearance) {
    presentation.startSetup(Step::tour);
    presentation.startNavigationLesson();
    presentation.finishNavigationLesson();
    EXPECT_EQ(presentation.setupStep.get(), Step::appearance);
    // Written as a plain number to hold the stored value itself: appearance is saved as 1, and
    // renumbering it would send a resumed setup to another step.
    EXPECT_EQ(defaults.integer(setupKeys::resumeStep), 1);
    EXPECT_TRUE(presentation.settingsSection->has_value()) << "settings reopen on the setup";
}

TEST_F(Learning, LessonFocusAndHighlightFollowTheStepTable) {
    struct Case { int step; int focus; bool highlighted; };
    // Each row gives the lesson position, the expected focus and whether it is highlighted. The
    // two answers are independent: position 4 has focus 1 without a highlight, while position 0
    // has the same focus with one. Several positions can also share a focus, as 12 and 13 do with
    // 5.
    for (const auto& c : std::vector<Case> { { 0, 1, true }, { 2, 0, false }, { 4, 1, false }, { 8, 4, true },
                                             { 12, 5, true }, { 13, 5, true }, { 14, 0, false }, { 15, 0, false } }) {
        IslandNavigationLesson lesson;
        // The position follows from the number of outcomes, so filling in 8 completed ones puts
        // the lesson at position 8 without playing the steps before it.
        lesson.outcomes.assign(c.step, Outcome::completed);
        presentation.navigationLesson.set(lesson);
        EXPECT_EQ(presentation.currentNavigationLessonStep(), c.focus) << c.step;
        EXPECT_EQ(presentation.isNavigationLessonStepHighlighted(), c.highlighted) << c.step;
    }
}

struct Practice : PresentationFixture {};

TEST_F(Practice, ASignalRecordedTwicePublishesOnce) {
    // Assigned directly instead of started, so only the signals recorded below can change it.
    presentation.featurePractice = IslandFeaturePractice { IslandLearningTopic::apps,
                                                           IslandFeaturePractice::defaultTasks(IslandLearningTopic::apps, "left", true, true),
                                                           {} };
    int published = 0;
    // Skips the value delivered on subscribing, so that the counter sees later changes only.
    auto watching = presentation.featurePractice.publisher().dropFirst().sink([&](const auto&) { ++published; });
    presentation.recordPracticeSignal(IslandPracticeSignal::recentAppsShown);
    // The repeat must leave the practice untouched. Publishing an equal value again would wake its
    // observers for nothing, and the count would be 2. The windowClosed signal after it adds no
    // publication either.
    presentation.recordPracticeSignal(IslandPracticeSignal::recentAppsShown);
    presentation.recordPracticeSignal(IslandPracticeSignal::windowClosed);
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(presentation.isAwaitingRecentAppsPractice());
    EXPECT_EQ(presentation.learningPanelHeight(), 38 * 5 + 153);
}

TEST_F(Practice, TheAppsPracticeHearsTheWindowShelfThroughItsSubscription) {
    presentation.startFeaturePractice(IslandLearningTopic::apps);
    ASSERT_TRUE(presentation.featurePractice.get());
    presentation.openWindowShelf(app("com.example.Mail"));
    EXPECT_FALSE(presentation.featurePractice->value().done.contains(IslandPracticeSignal::windowShelfOpened))
        << "delivered on a later turn";
    // The signal is queued when the shelf opens and reaches the practice only once the loop runs,
    // which is why the same check is false before this line and true after it.
    loop.runUntilIdle();
    EXPECT_TRUE(presentation.featurePractice->value().done.contains(IslandPracticeSignal::windowShelfOpened));
    presentation.endFeaturePractice();
    EXPECT_TRUE(presentation.featurePracticeCancellables.empty());
    // Ending has to clear the practice on the view model as well, not just the presentation's
    // subscriptions.
    EXPECT_FALSE(model.practice.get());
}

TEST_F(Practice, TheAppsPracticeHearsATileTheViewModelOpened) {
    presentation.startFeaturePractice(IslandLearningTopic::apps);
    ASSERT_TRUE(presentation.featurePractice.get());
    // A task that only the view model's signal completes.
    auto practice = *presentation.featurePractice.get();
    practice.tasks.push_back({ IslandPracticeSignal::recentAppOpened, "Open a recent app." });
    // The edited copy replaces the whole practice while the subscription stays in place, so the
    // signal below must be matched against the new task list rather than the one present at the
    // start.
    presentation.featurePractice = practice;
    // Goes through the view model and not the presentation, so the signal can only arrive by
    // subscription.
    model.perform(app("com.example.Mail"));
    loop.runUntilIdle();
    EXPECT_TRUE(presentation.featurePractice->value().done.contains(IslandPracticeSignal::recentAppOpened));
}

TEST_F(Practice, FinishingWithNothingDoneDoesNotMarkTheTopic) {
    presentation.startFeaturePractice(IslandLearningTopic::lockScreen);
    // Emptied explicitly, so the result does not depend on what starting the practice may already
    // have recorded. The arrow reaches into an optional without a check, so a practice must have
    // been started.
    presentation.featurePractice.modify([](auto& p) { p->done.clear(); });
    presentation.finishFeaturePractice();
    EXPECT_FALSE(presentation.practicedTopics->contains(IslandLearningTopic::lockScreen));
    EXPECT_TRUE(presentation.learningLibraryPresented.get());
}

TEST_F(Practice, ASampleCardOnStageClosesTheIslandAndItsEndReopensIt) {
    presentation.startFeaturePractice(IslandLearningTopic::notifications);
    ASSERT_TRUE(expanded());
    model.communicationActivity = CommunicationActivity {
        AppNotificationState { .rowID = 1, .identifier = "tarnwick.practice.notification",
                               .bundleIdentifier = "com.example", .title = "T", .body = "B", .isPreview = true }
    };
    // Staging takes effect at once: the flag is set and the island closed without a turn of the
    // loop.
    presentation.stagePracticeCard(IslandPresentation::PracticeCardKind::notification);
    EXPECT_TRUE(presentation.isPracticeCardOnStage.get());
    EXPECT_FALSE(expanded()) << "a practice with its card on stage does not hold the island";
    // Nobody tells the presentation that the card has gone. It has to notice the cleared activity
    // on the model, take the card off stage, and let the practice hold the island open again.
    model.communicationActivity = std::nullopt;
    loop.runUntilIdle();
    EXPECT_FALSE(presentation.isPracticeCardOnStage.get());
    EXPECT_TRUE(expanded());
}

struct PracticeFiles : PresentationFixture {
    // Initialised after the base fixture is constructed and before the constructor body. HOME must
    // be set by then, as a path cannot be built from a null pointer.
    fs::path temporary = fs::path(std::getenv("HOME")) / "tmp";
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    PracticeFiles() {
        // Created before TMPDIR names it, so the variable does not point at a missing folder.
        fs::create_directories(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
    }
    // Environment variables belong to the whole process, so the former value goes back, or the
    // variable is removed again, before another test runs.
    ~PracticeFiles() override {
        if (previous.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", previous.c_str(), 1);
    }
    static std::vector<fs::path> trashed() {
        std::vector<fs::path> names;
        std::error_code ec;
        // Both the opening and the increment report through the error code instead of throwing, so
        // a trash folder that does not exist yet yields an empty list, just like an empty one.
        for (fs::directory_iterator it(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files", ec), end; !ec && it != end;
             it.increment(ec))
            names.push_back(it->path().filename());
        return names;
    }
    // A failed read returns a marker text, so a comparison fails and prints it instead of
    // dereferencing an empty result.
    static std::string practiceText(const fs::path& p) {
        const auto bytes = files::readFile(p);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(unreadable)");
    }
};

TEST_F(PracticeFiles, TheFilesPracticeOpensFilesOnItsSandboxOnceTheSamplesAreIn) {
    presentation.startFeaturePractice(IslandLearningTopic::files);
    const auto sandbox = presentation.practiceFiles.get();
    ASSERT_TRUE(sandbox);
    EXPECT_EQ(presentation.filesStore(), sandbox->store);
    EXPECT_EQ(&presentation.filesOperations(), sandbox->operations.get());
    EXPECT_EQ(presentation.filesSession->destinationURL.get(), sandbox->organized);
    // Files opens only after the samples have loaded, so the loop runs until then; if that never
    // happens the assertion stops the test before the entries are counted.
    ASSERT_TRUE(loop.runUntil([&] { return presentation.isFilesOpen.get(); }));
    EXPECT_EQ(sandbox->store->entries->size(), sandbox->sampleURLs.size());
    EXPECT_FALSE(FilesTrayStore::shared()->hasFolderViewers()) << "the practice's own store is browsed";
}

TEST_F(PracticeFiles, TheResetMovesWhatTheUserPutThereToTheTrashAndRemovesTheSamples) {
    presentation.startNavigationLesson();
    const auto sandbox = presentation.practiceFiles.get();
    ASSERT_TRUE(sandbox);
    // One file goes into the organized folder and one straight into the root, as the reset has to
    // find the user's items in both places.
    ASSERT_TRUE(files::writeAtomically(sandbox->organized / "Letter.txt", std::string("Dear Sam")).ok());
    ASSERT_TRUE(files::writeAtomically(sandbox->root / "Notes.txt", std::string("keep")).ok());
    presentation.endNavigationLesson();
    EXPECT_FALSE(fs::exists(sandbox->root));
    const auto inTrash = trashed();
    EXPECT_NE(std::find(inTrash.begin(), inTrash.end(), "Letter.txt"), inTrash.end());
    EXPECT_NE(std::find(inTrash.begin(), inTrash.end(), "Notes.txt"), inTrash.end());
    // A sample is deleted outright; finding it in the trash would mean the reset had taken it for
    // something the user made.
    EXPECT_EQ(std::find(inTrash.begin(), inTrash.end(), "Groceries.txt"), inTrash.end()) << "samples are not the user's";
    EXPECT_NE(presentation.filesSession->operations(), sandbox->operations) << "back off the sandbox";
    EXPECT_EQ(presentation.filesSession->destinationURL.get(), std::nullopt);
}

TEST_F(PracticeFiles, TheUsersItemsGoToTheHomeTrashNotTheRuntimeFoldersOne) {
    presentation.startNavigationLesson();
    const auto sandbox = presentation.practiceFiles.get();
    ASSERT_TRUE(sandbox);
    EXPECT_FALSE(sandbox->root.string().starts_with(Paths::runtime().string())) << "the runtime folder is emptied at logout";
    ASSERT_TRUE(files::writeAtomically(sandbox->organized / "Letter.txt", std::string("Dear Sam")).ok());
    presentation.endNavigationLesson();
    // Reads the text back as well, so an empty file of the right name would not pass.
    EXPECT_EQ(practiceText(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/files/Letter.txt"), "Dear Sam");
}

TEST_F(PracticeFiles, WhatTheTrashRefusesStaysWhereItWas) {
    LogCapture logs;
    platform::sim::Trash refusing;  // no folder: it refuses every item
    // Declared after the trash it points to, so it is destroyed first and the pointer does not
    // outlive its target. It also has to be in place before the lesson ends, when the reset uses
    // the trash.
    ScopedFilesPlatform scoped({ .trash = &refusing });
    presentation.startNavigationLesson();
    const auto sandbox = presentation.practiceFiles.get();
    ASSERT_TRUE(sandbox);
    ASSERT_TRUE(files::writeAtomically(sandbox->organized / "Letter.txt", std::string("Dear Sam")).ok());
    presentation.endNavigationLesson();
    // The presentation lets go of the sandbox even though a file remains on disk, so a refusal
    // does not keep the practice alive.
    EXPECT_FALSE(presentation.practiceFiles.get());
    EXPECT_EQ(practiceText(sandbox->organized / "Letter.txt"), "Dear Sam");
    EXPECT_TRUE(trashed().empty());
    EXPECT_TRUE(logs.contains("could not go to the Trash and was kept")) << "and it says so";
}

TEST_F(PracticeFiles, SamplesThatFinishLoadingAfterThePracticeEndedOpenNothing) {
    presentation.startFeaturePractice(IslandLearningTopic::files);
    // Ended before the loop has had a turn here, so a load that completes later finds no practice
    // to open Files for.
    presentation.endFeaturePractice();
    // The condition is never true, so this simply runs the loop for the 0.3 allowed and gives a
    // late load its chance. The result is ignored because running out of time is expected.
    loop.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(presentation.isFilesOpen.get());
    EXPECT_TRUE(presentation.featurePracticeCancellables.empty());
}

}

}  // namespace learningtests
}
