/*
 * Tests Session's JSON form: start and end times written as whole-second UTC text, and extensions
 * as a list of doubles. They check the descriptions given when a file is incomplete or mistyped,
 * and that encoding refuses times or numbers that could not be read back. All cases go through
 * encodeJsonDocument and decodeJsonDocument.
 */
#include "app/state/Session.h"
#include "app/state/JsonCodec.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace wyndlark;

TEST(Session, WritesAllThreeKeysAndReadsBackInWholeSeconds) {
    // The start has half a second that the text form drops; the end is a whole second 14400 s
    // later.
    const Session session{runtime::wallTime(1800000000.5), runtime::wallTime(1800014400), {}};
    const auto bytes = encodeJsonDocument(session);
    ASSERT_TRUE(bytes.has_value());
    const QJsonObject object = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(object.value("startedAt"), "2027-01-15T08:00:00Z");
    EXPECT_EQ(object.value("endsAt"), "2027-01-15T12:00:00Z");
    EXPECT_EQ(object.value("extensions"), QJsonArray());

    const auto read = decodeJsonDocument<Session>(*bytes);
    ASSERT_TRUE(read.has_value());
    // The start is truncated to the second on write, so the read session differs, while the
    // whole-second end matches exactly.
    EXPECT_NE(*read, session); // the fraction of a second is gone
    EXPECT_EQ(read->startedAt, runtime::wallTime(1800000000));
    EXPECT_EQ(read->endsAt, session.endsAt);

    const Session extended{
        runtime::wallTime(1800000000), runtime::wallTime(1800010800.25), {3600, 0.1, 7200.25}};
    EXPECT_EQ(decodeJsonDocument<Session>(*encodeJsonDocument(extended))->extensions,
              extended.extensions);
}

TEST(Session, RefusesAnIncompleteOrMistypedFile) {
    // A missing key, a null date, a non-date string or a non-number extension each fails with a
    // path-qualified description; a date needs a Z or a numeric offset.
    const std::vector<std::pair<const char*, QString>> cases = {
        {R"({"startedAt": "2027-01-15T08:00:00Z", "endsAt": "2027-01-15T12:00:00Z"})",
         "No value associated with key extensions."},
        {R"({"startedAt": "yesterday", "endsAt": "2027-01-15T12:00:00Z", "extensions": []})",
         "startedAt: yesterday is not a date in the form 2027-01-15T08:00:00Z or "
         "2027-01-15T10:00:00+02:00"},
        {R"({"startedAt": "2027-01-15T08:00:00Z", "endsAt": null, "extensions": []})",
         "endsAt: Expected Date value but found null instead."},
        {R"({"startedAt": "2027-01-15T08:00:00Z", "endsAt": "2027-01-15T12:00:00Z",
             "extensions": [60, "60"]})",
         "extensions.1: Expected to decode Double but found a string instead."},
        {R"({"startedAt": "2027-01-15T08:00:00Z", "endsAt": "2027-01-15T12:00:00Z",
             "extensions": [true]})",
         "extensions.0: Expected to decode Double but found a Boolean instead."},
    };
    for (const auto& [json, description] : cases) {
        const auto session = decodeJsonDocument<Session>(QByteArray(json));
        ASSERT_FALSE(session.has_value()) << json;
        EXPECT_EQ(session.error().description(), description) << json;
    }
    // A cut-off document is classed as dataCorrupted, with the parser's message after a fixed
    // prefix.
    const auto truncated = decodeJsonDocument<Session>(R"({"startedAt": "2027-01-15T08:0)");
    ASSERT_FALSE(truncated.has_value());
    EXPECT_EQ(truncated.error().kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_TRUE(truncated.error().description().startsWith("The given data was not valid JSON ("))
        << truncated.error().description().toStdString();

    // A date with an offset is accepted, and unknown keys, even ones holding nested values, are
    // ignored.
    EXPECT_TRUE(decodeJsonDocument<Session>(R"({"startedAt": "2027-01-15T10:00:00+02:00",
        "endsAt": "2027-01-15T12:00:00Z", "extensions": [], "note": {"x": [1]}})")
                    .has_value());
}

TEST(Session, RefusesToWriteWhatCouldNotBeReadBack) {
    // A negative time, an end at or past the upper bound, an infinite end and a NaN extension have
    // no text form that reads back, so each is refused on write.
    const std::vector<Session> unwritable = {
        {runtime::wallTime(-1), runtime::wallTime(0), {}},
        {runtime::wallTime(0), runtime::wallTime(253402300800.0), {}},
        {runtime::wallTime(0), runtime::wallTime(std::numeric_limits<double>::infinity()), {}},
        {runtime::wallTime(0), runtime::wallTime(1), {std::numeric_limits<double>::quiet_NaN()}},
    };
    for (const auto& session : unwritable) {
        EXPECT_FALSE(encodeJsonDocument(session).has_value());
    }
    // Just under the refused bound, the fraction is truncated and the last writable second is
    // written and read back.
    const Session lastSecond{runtime::wallTime(0), runtime::wallTime(253402300799.5), {}};
    const auto bytes = encodeJsonDocument(lastSecond);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(decodeJsonDocument<Session>(*bytes).has_value());
}
