/*
 * Checks the two ways a LoadedJob is read: from a job's property list, where values of the wrong
 * type are dropped, and from launchctl print text, where only one well-formed, closed arguments
 * block gives a job and anything else gives none.
 */
#include "app/backstop/LoadedJob.h"

#include <gtest/gtest.h>

namespace wyndlark {
namespace {

using Dictionary = platform::PropertyListValue::Dictionary;

// A string ProgramArguments and a fractional StartInterval both give the default job. An array
// with one non-string element drops the whole list, while the integer 60 still becomes the
// interval.
TEST(LoadedJob, TakesOnlyAStringListOfArgumentsAndAnIntegerInterval) {
    EXPECT_EQ(LoadedJob::fromPlist(Dictionary{{QStringLiteral("ProgramArguments"), "x"},
                                              {QStringLiteral("StartInterval"), 1.5}}),
              LoadedJob{});
    EXPECT_EQ(LoadedJob::fromPlist(Dictionary{
                  {QStringLiteral("ProgramArguments"), platform::PropertyListValue::Array{"a", 1}},
                  {QStringLiteral("StartInterval"), 60}}),
              (LoadedJob{{}, 60}));
}

TEST(LoadedJob, ReadsOnlyOneClosedArgumentsBlockFromLaunchctlPrint) {
    const QString head = QStringLiteral("gui/501/x = {\n\tpath = /p\n");
    // Items sit two tabs deep and only those two tabs are stripped, so the third tab survives in
    // "\tindented".
    const QString block =
        QStringLiteral("\targuments = {\n\t\t/bin/sh\n\t\t-c\n\t\t\tindented\n\t}\n");
    // A run interval counts only as one space, a number and "seconds"; +60 is taken, and with 5
    // before the block and +60 after it, 60 is expected. An unclosed, doubled or blank-lined
    // block, an item one tab deep, a brace closing at column zero, no block or empty text each
    // give no job.
    const std::vector<std::pair<QString, std::optional<LoadedJob>>> cases = {
        {head + block + QStringLiteral("}\n"), LoadedJob{{"/bin/sh", "-c", "\tindented"}, {}}},
        {head + block + QStringLiteral("\n\trun interval = 60 seconds\n}"),
         LoadedJob{{"/bin/sh", "-c", "\tindented"}, 60}},
        {head + QStringLiteral("\trun interval = 5 seconds\n") + block +
             QStringLiteral("\trun interval = +60 seconds\n"),
         LoadedJob{{"/bin/sh", "-c", "\tindented"}, 60}},
        {head + block + QStringLiteral("\trun interval = 60\n"),
         LoadedJob{{"/bin/sh", "-c", "\tindented"}, {}}},
        {head + block + QStringLiteral("\trun interval = sixty seconds\n"),
         LoadedJob{{"/bin/sh", "-c", "\tindented"}, {}}},
        {head + block + QStringLiteral("\trun interval =  60 seconds\n"),
         LoadedJob{{"/bin/sh", "-c", "\tindented"}, {}}},
        {head + QStringLiteral("\targuments = {\n\t}\n"), LoadedJob{{}, {}}},
        {head + QStringLiteral("\targuments = {\n\t\t/bin/sh\n"), std::nullopt},
        {head + block + block, std::nullopt},
        {head + QStringLiteral("\targuments = {\n\t\t/bin/sh\n\t-c\n\t}\n"), std::nullopt},
        {head + QStringLiteral("\targuments = {\n\n\t}\n"), std::nullopt},
        {head + QStringLiteral("\targuments = {\n\t\t/bin/sh\n}\n"), std::nullopt},
        {head, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [output, expected] : cases) {
        // Streams the print text so a failure shows which case it was.
        EXPECT_EQ(LoadedJob::fromPrint(output), expected) << output.toStdString();
    }
}

} // namespace
} // namespace wyndlark
