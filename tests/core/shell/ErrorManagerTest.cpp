#include "shell/ErrorManager.h"
#include "support/RecordingPresenter.h"

#include <gtest/gtest.h>

#include <thread>

namespace qv::shell {
namespace {

using test::RecordingErrors;

TEST(MessageTable, HoldsEveryNumberOnceInOrder) {
    const auto& table = messageTable();
    // The loop below compares neighbours, so it would pass on an empty or one-row table; the exact
    // size rules that out.
    ASSERT_EQ(table.size(), 39u);
    for (std::size_t i = 1; i < table.size(); ++i) {
        // Strictly less proves two things at once: ascending order and no repeated number.
        EXPECT_LT(table[i - 1].number, table[i].number);
    }
    // 29 and 40 are gaps in the numbering. A lookup there must give null and not the nearest row.
    EXPECT_EQ(findMessage(29), nullptr);
    EXPECT_EQ(findMessage(40), nullptr);
    ASSERT_NE(findMessage(41), nullptr);
    EXPECT_STREQ(findMessage(41)->title, "Unsupported QBE Column");
    EXPECT_EQ(findMessage(msg::FileUsageError)->level, Level::Program);
    EXPECT_EQ(findMessage(msg::FileAccessError)->level, Level::Fatal);
    EXPECT_EQ(findMessage(msg::ConfirmDelete)->level, Level::User);
}

TEST(ExpandPlaceholders, ReplacesEveryNameWithoutEatingLongerOnes) {
    MessageArgs args;
    args.file = "Locations";
    args.field = "URL:Category";
    args.message = "URL:K_Location";
    args.errorText = "Access Denied";
    args.errorCode = 5;
    args.fileErrorText = "disk I/O error";
    args.fileErrorCode = 10;
    // Some names begin with another one, such as %File in %FileErrorCode. The longest name has to
    // win: matching %File first would turn %FileErrorCode into LocationsErrorCode. %ErrorText
    // gives text and code together, %Error the text alone.
    EXPECT_EQ(expandPlaceholders("%ErrorText|%Error|%ErrorCode|%FileErrorCode|%FileError|%File", args, "P"),
              "Access Denied (5)|Access Denied|5|10|disk I/O error|Locations");
    EXPECT_EQ(expandPlaceholders("%Field in %Message by %Procedure, %File %File", args, "BrowseQUORVA"),
              "URL:Category in URL:K_Location by BrowseQUORVA, Locations Locations");
    // A percent sign that starts no known name is ordinary text and stays, as does the unknown
    // name after it.
    EXPECT_EQ(expandPlaceholders("100% sure, %Unknown stays", args, "P"), "100% sure, %Unknown stays");
    EXPECT_EQ(expandPlaceholders("", args, "P"), "");
}

TEST(ExpandPlaceholders, StoreErrorShowsTheStoresOwnTextAndCode) {
    MessageArgs args;
    args.errorText = "File System Error";
    args.errorCode = 90;
    args.fileErrorText = "database is locked";
    args.fileErrorCode = 5;
    // With code 90, %ErrorText switches to the file error's text and code. The first test also
    // fills the file error fields, but its code is 5 and %ErrorText keeps Access Denied (5).
    // %Error and %ErrorCode are not switched.
    EXPECT_EQ(expandPlaceholders("Error: (%ErrorText).", args, ""), "Error: (database is locked (5)).");
    EXPECT_EQ(expandPlaceholders("%Error %ErrorCode", args, ""), "File System Error 90");
}

TEST(ExpandPlaceholders, ValuesAreNotExpandedAgain) {
    MessageArgs args;
    args.message = "%File";
    args.file = "Categories";
    // Expansion is a single pass. A second one would find %File in the inserted value and give
    // Categories/Categories.
    EXPECT_EQ(expandPlaceholders("%Message/%File", args, ""), "%File/Categories");
}

TEST(ErrorManager, QuestionsAnswerGoOnOrCancel) {
    RecordingErrors recording;
    // Answers are used up in the order they are queued: Yes goes to ConfirmDelete, No to
    // ConfirmCancel.
    recording.presenter.queueAnswer(MessageAnswer::Yes);
    recording.presenter.queueAnswer(MessageAnswer::No);
    // A question has level User in the table, but raise returns the outcome: Benign for Yes,
    // Cancel for No.
    EXPECT_EQ(recording.errors.raise(msg::ConfirmDelete), Level::Benign);
    EXPECT_EQ(recording.errors.raise(msg::ConfirmCancel), Level::Cancel);
    const auto shown = recording.presenter.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Confirm Delete");
    EXPECT_EQ(shown[0].text, "Are you sure you want to delete the highlighted record?");
    EXPECT_EQ(shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(shown[0].defaultAnswer, MessageAnswer::Yes);
    EXPECT_EQ(recording.fatalCount, 0);
}

TEST(ErrorManager, NotifyShowsInformationWithOk) {
    RecordingErrors recording;
    MessageArgs args;
    args.message = "URL:K_Location";
    // Nothing is queued here, as a notification has just an Ok button and its level comes back
    // unchanged.
    EXPECT_EQ(recording.errors.raise(msg::DuplicateKey, args), Level::Notify);
    const auto shown = recording.presenter.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Duplicate Key Error");
    EXPECT_EQ(shown[0].text, "Adding this record creates a duplicate entry for the key: URL:K_Location");
    EXPECT_EQ(shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(recording.fatalCount, 0);
}

TEST(ErrorManager, FatalAndProgramLevelsEndTheApplication) {
    RecordingErrors recording;
    MessageArgs args;
    args.file = "Locations";
    args.errorText = "Access Denied";
    args.errorCode = 5;
    EXPECT_EQ(recording.errors.raise(msg::FileAccessError, args), Level::Fatal);
    // FileUsageError has level Program in the table, yet the caller gets Fatal, so it needs to
    // test for one value.
    EXPECT_EQ(recording.errors.raise(msg::FileUsageError, args), Level::Fatal);
    // A number missing from the table ends the application too, instead of being passed over.
    EXPECT_EQ(recording.errors.raise(999), Level::Fatal);
    // The recorder counts the request and returns, which is why three fatal errors can be raised
    // in one test.
    EXPECT_EQ(recording.fatalCount, 3);
    const auto shown = recording.presenter.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].caption, "File Access Error");
    EXPECT_EQ(shown[0].text,
              "File (Locations) could not be opened.  Error: Access Denied (5).  Press OK to end "
              "this application");
    EXPECT_EQ(shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(shown[1].text, "Attempt to use file (Locations) before it was opened  Press OK to end this "
                             "application");
}

TEST(ErrorManager, CurrentProcedureIsTheLastOneOfTheCallingThread) {
    RecordingErrors recording;
    auto& errors = recording.errors;
    EXPECT_EQ(errors.currentProcedure(), "");
    MessageArgs args;
    args.message = "%Procedure";
    // A scope names the current procedure for as long as it lives, and the name below it comes
    // back when it ends.
    ProcedureScope frame(errors, "Main");
    {
        ProcedureScope browse(errors, "BrowseQUORVA");
        // The new thread starts with no procedure, although Main and BrowseQUORVA are active on
        // the thread that created it.
        std::thread other([&errors] {
            EXPECT_EQ(errors.currentProcedure(), "");
            ProcedureScope import(errors, "ImportMain");
            EXPECT_EQ(errors.currentProcedure(), "ImportMain");
        });
        // Joining first means the other thread has entered and left ImportMain before the name is
        // read here, which shows that it left this thread's names alone.
        other.join();
        EXPECT_EQ(errors.currentProcedure(), "BrowseQUORVA");
        errors.raise(msg::ProcedureNotDefined, args);
    }
    EXPECT_EQ(errors.currentProcedure(), "Main");
    // The %Procedure shown is the value of args.message. Had values been expanded again, the text
    // would name BrowseQUORVA.
    EXPECT_EQ(recording.presenter.shown().at(0).text, "The Procedure %Procedure has not been defined.");
}

} // namespace
} // namespace qv::shell
