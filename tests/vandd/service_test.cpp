// SPDX-License-Identifier: MIT
// A job's life through the service, against simulated scales: what the
// service says reached each scale is what each scale holds.
#include "service_fixture.h"

#include <fstream>
#include <iterator>

#include "clock.h"
#include "vand.h"
#include "vandsim/faults.h"

namespace vandd_test {
namespace {

// Puts jobs through a daemon in this process and compares what it reports with what the simulated
// scales hold. A test starts a fleet, passes its ports to Start, submits a job and waits for it
// with Finished, then reads records straight from the fleet's engines. Expected contents come from
// Stored, or from a fresh Engine where nothing should have been written. Rule turns a fault's text
// into a setting for the fleet, so it has to be in the FleetConfig before the Fleet is built.
vandsim::FaultRule Rule(const std::string& text) {
    vandsim::FaultRule r;
    std::string error;
    EXPECT_TRUE(vandsim::parseFaultRule(text, r, error)) << error;
    return r;
}

// Record and price rise together: first 10, count 6 and price 300 give records 10 to 15 at 300 to
// 305.
std::string Lines(unsigned scale, unsigned first, unsigned count, unsigned price) {
    std::string text;
    for (unsigned i = 0; i < count; ++i) text += PluLine(scale, first + i, price + i) + "\r\n";
    return text;
}

TEST_F(Service, AShopWideFileReachesEveryScaleUnderItsOwnNumber) {
    vandsim::FleetConfig fc;
    fc.count = 3;
    fc.scales = {kScale};
    vandsim::Fleet fleet(fc);
    Start("life", fleet.start("127.0.0.1"));
    vandd::JobRequest r;
    r.kind = "write";
    // Scale 00: every target; scale 02: none of them.
    r.text = "# prices of the day\r\n" + Lines(0, 10, 6, 300) + PluLine(2, 99, 1) + "\r\n";
    const vandd::JobView j = Finished(Submit(r));
    EXPECT_EQ(j.state, "done");
    for (unsigned k = 0; k < fleet.size(); ++k) {
        const vandd::TargetView& t = Of(j, "s" + std::to_string(k));
        EXPECT_EQ(t.state, "done");
        // The text has eight lines, but the comment and the line for scale 02 are not counted as
        // sent.
        EXPECT_EQ(t.linesSent, 6u);
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(fleet.engine(k).record(kScale, kPluFile, 10 + i), Stored(PluLine(kScale, 10 + i, 300 + i)));
        // Record 99 was addressed to scale 02, so it must look as it does in an engine that was
        // never written to.
        EXPECT_EQ(fleet.engine(k).record(kScale, kPluFile, 99), vandsim::Engine({kScale}).record(kScale, kPluFile, 99));
    }
}

// A job's text is UTF-8; the scale keeps its names in its OEM code page
// (850: É 0x90, È 0xD4), one byte a letter, so the accented name fills its
// field as the plain one does and the price after it stays in its column.
TEST_F(Service, AnAccentedNameReachesTheScaleInItsOwnCharacters) {
    vandsim::FleetConfig fc;
    fc.scales = {kScale};
    vandsim::Fleet fleet(fc);
    Start("accents", fleet.start("127.0.0.1"));
    const std::string plain = PluLine(kScale, 7, 1234);
    std::string utf8 = plain, oem = plain;
    // The name starts at offset 16 of a line, and the ten characters replaced are "ITEM 7" and
    // four of its padding blanks. The new name has ten letters but twelve bytes in UTF-8, so this
    // line is two bytes longer than the plain one, while the oem line keeps its length.
    utf8.replace(16, 10, "CAF\xC3\x89 CR\xC3\x88ME");
    oem.replace(16, 10, "CAF\x90 CR\xD4ME");
    vandd::JobRequest r;
    r.kind = "write";
    r.text = utf8 + "\r\n";
    EXPECT_EQ(Finished(Submit(r)).state, "done");
    EXPECT_EQ(fleet.engine(0).record(kScale, kPluFile, 7), Stored(oem));
}

TEST_F(Service, AnOfflineScaleThatComesBackGetsItsJob) {
    vandsim::FleetConfig fc;
    fc.scales = {kScale};
    fc.count = 2;
    vandsim::Fleet on(fc);
    fc.count = 1;
    vandsim::Fleet later(fc);
    std::vector<uint16_t> ports = on.start("127.0.0.1");
    const uint16_t port = later.start("127.0.0.1")[0];
    // Started and stopped to get a port on which nothing answers; the same fleet comes back on it
    // further down.
    later.stop();
    ports.push_back(port);
    Start("offline", ports);
    vandd::JobRequest r;
    r.kind = "write";
    r.text = Lines(kScale, 1, 5, 100);
    const int64_t id = Submit(r);
    // Waits for all three states at once: s0 and s1 get done while s2 is still waiting, so a scale
    // that is off does not hold up the others.
    ASSERT_TRUE(WaitFor([&] {
        const vandd::JobView j = *daemon->job(id);
        return Of(j, "s0").state == "done" && Of(j, "s1").state == "done" && Of(j, "s2").state == "waiting";
    }));
    EXPECT_EQ(daemon->scale("s2")->state, "offline");
    EXPECT_FALSE(Of(*daemon->job(id), "s2").nextTry.empty());
    later.start("127.0.0.1", port);
    const vandd::JobView j = Finished(id);
    EXPECT_EQ(j.state, "done");
    EXPECT_EQ(Of(j, "s2").linesSent, 5u);
    // Record 5 is the last of five lines starting at price 100, hence 104.
    EXPECT_EQ(later.engine(0).record(kScale, kPluFile, 5), Stored(PluLine(kScale, 5, 104)));
    EXPECT_EQ(daemon->scale("s2")->state, "online");
}

TEST_F(Service, ARefusedLineEndsTheTargetAndIsNotTriedAgain) {
    struct Case {
        const char* what;
        const char* fault;   // on the scale, every request
        unsigned badLine;    // 0: none
        int code;
        // Lines before the refused one count as sent: a bad third line gives 2 sent and first
        // failed 3, while a scale that refuses from the start gives 0 and 1.
        size_t sent, firstFailed;
    };
    const Case cases[] = {
        {"a field that does not fit", "", 3, VAND_E_BAD_FIELD, 2, 3},
        {"the scale refuses", "nack", 0, VAND_E_REFUSED, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vandsim::FleetConfig fc;
        fc.scales = {kScale};
        if (*c.fault != '\0') fc.faults.push_back(Rule(c.fault));
        vandsim::Fleet fleet(fc);
        Start("refused", fleet.start("127.0.0.1"));
        std::vector<std::string> lines;
        for (unsigned i = 1; i <= 4; ++i) lines.push_back(PluLine(kScale, i, 100 + i));
        // The price field starts at offset 41, after the 24-character name and a blank. The X
        // keeps the field's width, so the line is wrong in that field alone.
        if (c.badLine != 0) lines[c.badLine - 1].replace(41, 6, "00X001");
        vandd::JobRequest r;
        r.kind = "write";
        for (const std::string& l : lines) r.text += l + "\n";
        const vandd::JobView j = Finished(Submit(r));
        EXPECT_EQ(j.state, "failed");
        const vandd::TargetView& t = Of(j, "s0");
        EXPECT_EQ(t.state, "failed");
        EXPECT_EQ(t.code, c.code);
        EXPECT_EQ(t.linesSent, c.sent);
        // Stops the test when no line is named, because the next check dereferences the optional.
        ASSERT_TRUE(t.firstFailedLine.has_value());
        EXPECT_EQ(*t.firstFailedLine, c.firstFailed);
        // Ends the daemon before this pass's fleet goes out of scope, and lets the next pass start
        // a new one.
        TearDown();
    }
}

TEST_F(Service, ACancelledJobSendsNothing) {
    vandsim::FleetConfig fc;
    fc.scales = {kScale};
    vandsim::Fleet fleet(fc);
    Start("cancel", fleet.start("127.0.0.1"));
    vandd::JobRequest r;
    r.kind = "write";
    r.text = Lines(kScale, 1, 3, 100);
    // An hour ahead, so the job is still queued when it is cancelled; without a start time it
    // could be sent first.
    r.start = vandd::Rfc3339(vandd::NowMs() + 3600 * 1000);
    const int64_t id = Submit(r);
    EXPECT_EQ(Of(*daemon->job(id), "s0").state, "queued");
    EXPECT_TRUE(daemon->cancel(id));
    const vandd::JobView j = Finished(id);
    EXPECT_EQ(j.state, "cancelled");
    EXPECT_EQ(Of(j, "s0").state, "cancelled");
    EXPECT_EQ(Of(j, "s0").linesSent, 0u);
    EXPECT_EQ(fleet.engine(0).record(kScale, kPluFile, 1), vandsim::Engine({kScale}).record(kScale, kPluFile, 1));
    const vandd::Outcome<bool> again = daemon->cancel(id);
    EXPECT_FALSE(again);
    // A job that has already ended is a conflict, 409, while an id that was never given out is
    // 404.
    EXPECT_EQ(again.failure.status, 409);
    EXPECT_EQ(daemon->cancel(12345).failure.status, 404);
}

TEST_F(Service, VerifyFindsAChangedRecordAndTheCorrectionSendsOnlyIt) {
    vandsim::FleetConfig fc;
    fc.count = 2;
    fc.scales = {kScale};
    vandsim::Fleet fleet(fc);
    Start("verify", fleet.start("127.0.0.1"));
    vandd::JobRequest w;
    w.kind = "write";
    w.text = Lines(kScale, 1, 4, 100);
    const int64_t written = Submit(w);
    ASSERT_EQ(Finished(written).state, "done");
    // Someone at the second scale changes record 2's price.
    std::string error;
    // Writes into the simulator directly, behind the service's back, so the daemon still expects
    // the price it sent.
    ASSERT_TRUE(vandsim::storeSeedLine(fleet.engine(1), kPluFile, PluLine(kScale, 2, 777), error)) << error;

    vandd::JobRequest v;
    v.kind = "verify";
    v.verifiesJob = written;
    const vandd::JobView report = Finished(Submit(v));
    EXPECT_EQ(report.state, "done");
    EXPECT_EQ(Of(report, "s0").differences, nlohmann::json::array());
    const nlohmann::json& d = Of(report, "s1").differences;
    ASSERT_EQ(d.size(), 1u) << d.dump();
    EXPECT_EQ(d[0]["record"], 2);
    EXPECT_EQ(d[0]["line"], 2);
    // Lines started at price 100 with record 1, so record 2 was sent as 101. Both values are
    // compared as the six-digit text of the field.
    EXPECT_EQ(d[0]["fields"], (nlohmann::json{{"price", {{"want", "000101"}, {"have", "000777"}}}})) << d.dump();

    vandd::JobRequest fix;
    fix.kind = "write";
    // No text is given: what to send comes from the report's differences. Submit still fills in
    // the group "shop", yet the job ends up with s1 as its one target, because s0 had no
    // differences.
    fix.correctsJob = report.id;
    const vandd::JobView fixed = Finished(Submit(fix));
    EXPECT_EQ(fixed.state, "done");
    ASSERT_EQ(fixed.scales.size(), 1u);
    EXPECT_EQ(fixed.scales[0].scale, "s1");
    EXPECT_EQ(fixed.scales[0].linesSent, 1u);
    EXPECT_EQ(fleet.engine(1).record(kScale, kPluFile, 2), Stored(PluLine(kScale, 2, 101)));
    // Submit takes its request by value, so v is unchanged and again verifies the first write,
    // whose price for record 2 the correction has restored.
    const vandd::JobView again = Finished(Submit(v));
    EXPECT_EQ(Of(again, "s1").differences, nlohmann::json::array());
}

TEST_F(Service, TotalsAreClearedOnlyOnceTheirReadIsKept) {
    vandsim::FleetConfig fc;
    fc.count = 2;
    fc.scales = {kScale};
    // Instance 1 of the fleet, which is s1 in the configuration, gives no answers; s0 works
    // normally.
    fc.instanceFaults = {{1, Rule("silence")}};
    vandsim::Fleet fleet(fc);
    // Gives s0 three totals records to read, matching first = 1 and last = 3 in the configuration
    // below.
    for (unsigned record = 1; record <= 3; ++record)
        ASSERT_TRUE(fleet.engine(0).putRecord(kScale, 30, record, vandsim::Bytes(8, static_cast<uint8_t>(record))));
    Start("totals", fleet.start("127.0.0.1"), "[totals]\nfirst = 1\nlast = 3\n");
    vandd::JobRequest r;
    r.kind = "clear_totals";
    // Without a deadline the silent scale's target would stay open and Finished would run into its
    // one-minute limit. After 2.5 seconds it ends as expired instead.
    r.deadline = vandd::Rfc3339(vandd::NowMs() + 2500);
    const vandd::JobView j = Finished(Submit(r));
    EXPECT_EQ(Of(j, "s0").state, "done");
    EXPECT_EQ(Of(j, "s1").state, "expired");
    const nlohmann::json rows = *daemon->totals("", "").value;
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    for (const nlohmann::json& row : rows) EXPECT_EQ(row["scale"], "s0");
    // s0 was cleared exactly once, after its three rows were kept; s1, whose totals could not be
    // read, must not have been cleared at all.
    EXPECT_EQ(fleet.engine(0).status(kScale).clearCount, 1u);
    EXPECT_EQ(fleet.engine(1).status(kScale).clearCount, 0u);
}

TEST_F(Service, TheScalePasswordReachesTheScaleAndNothingElse) {
    const std::string password = "731946";
    vandsim::FleetConfig fc;
    fc.scales = {kScale};
    vandsim::Fleet fleet(fc);
    ::testing::internal::CaptureStderr();
    Start("password", fleet.start("127.0.0.1"), "", password);
    vandd::JobRequest r;
    r.kind = "write";
    r.text = Lines(kScale, 1, 2, 100);
    const vandd::JobView j = Finished(Submit(r));
    // Stopped before the captured output is taken, so that what the daemon logs while it ends is
    // searched too.
    daemon->stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(j.state, "done");
    EXPECT_EQ(fleet.engine(0).status(kScale).password, password);
    // Shows that the log was really captured; otherwise the search for the password below would
    // pass on an empty text.
    EXPECT_NE(log.find("job 1 write done"), std::string::npos) << log;
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    // SQLite may still hold recent writes in the -wal file and not yet in the database itself, so
    // both are searched.
    for (const char* file : {"/data/vandd.db", "/data/vandd.db-wal"}) {
        std::ifstream in(dir + file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(password), std::string::npos) << file;
    }
}

TEST_F(Service, AfterARestartATargetOfARemovedScaleEnds) {
    vandsim::FleetConfig fc;
    fc.scales = {kScale};
    vandsim::Fleet on(fc), off(fc);
    const uint16_t up = on.start("127.0.0.1")[0], down = off.start("127.0.0.1")[0];
    off.stop();
    Start("removed", {up, down});
    vandd::JobRequest r;
    r.kind = "write";
    r.text = Lines(kScale, 1, 3, 100);
    const int64_t id = Submit(r);
    // The job has to be still open at the restart, with s1 tried and put off, or there would be
    // nothing left to end.
    ASSERT_TRUE(WaitFor([&] { return Of(*daemon->job(id), "s1").state == "waiting"; }));
    daemon->stop();
    // The first daemon is gone before a second one is made on the same data folder.
    daemon.reset();
    // Started again without the scale that was off.
    vandd::Config fewer = config;
    // The scales stand in the order of the ports, so the last is s1, the one that is off.
    fewer.scales.pop_back();
    daemon = std::make_unique<vandd::Daemon>(fewer, "");
    daemon->start();
    // The id from before the restart still finds the job, which the new daemon takes from the data
    // folder.
    const vandd::JobView j = Finished(id);
    // One failed target makes the whole job failed, though s0 got its three lines.
    EXPECT_EQ(j.state, "failed");
    EXPECT_EQ(Of(j, "s0").state, "done");
    EXPECT_EQ(Of(j, "s0").linesSent, 3u);
    EXPECT_EQ(Of(j, "s1").state, "failed");
    EXPECT_EQ(Of(j, "s1").message, "the scale is no longer configured");
}

}  // namespace
}  // namespace vandd_test
