// SPDX-License-Identifier: MIT
// The API's answers to what a client gets wrong, and to what it gets right:
// each request of the table with its status and error code, every error a
// JSON body, and the scale password in none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"
#include "daemon.h"
#include "http_fixture.h"
#include "http_service.h"
#include "vandsim/seed.h"
#include "vandsim/server.h"

namespace {

using nlohmann::json;

// Which Authorization header Send puts on a request: the API's own token, none at all, a bearer
// token that does not match, or a different scheme.
enum class Auth { Token, None, Wrong, Basic };

// One request and the answer it should get, filled by position, so the order of the members
// matters to each row. Send reads only the request half: method, path, auth, contentType and body.
// The expected status, code and field are compared by the table test; the page and picture tests
// fill them in but check the answer themselves.
struct Case {
    const char* name;
    const char* method;
    // Holds the query string too, since Send passes it on as it stands.
    std::string path;
    Auth auth;
    std::string contentType;   // empty: none sent
    std::string body;
    int status;
    // A nullptr is also a check: the answer's JSON must then have no "error" member.
    const char* code;          // the error's code; nullptr for a success
    const char* field;         // the member an error names, or nullptr
};

// Brackets opened and closed equally often: Nested(2) is "[[]]". The text is well-formed JSON, so
// a refusal can come only from its depth. At 10000 levels it is 20000 bytes, below kMaxBody, so
// the size limit does not answer first.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Starts a backend and an API server anew for each test, so job ids and the collected answers do
// not carry over from one test to the next.
class VanddHttpRequests : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on both servers
    // having started.
    void SetUp() override {
        vandd::HttpOptions options;
        // Set explicitly so that the body that is too large can be built from the same constant
        // and stays small.
        options.maxBody = kMaxBody;
        std::string error;
        ASSERT_TRUE(backend_.Start(error)) << error;
        ASSERT_TRUE(api_.Start(backend_.service(), options, error)) << error;
    }

    // Builds the request by hand instead of calling Get or Post, so one path serves any method in
    // the table, PUT and DELETE included. The result is false when no response came at all;
    // callers must test it before reading a status.
    httplib::Result Send(const Case& c) {
        // The wrong token is as long as the real one, so its refusal cannot rest on length alone.
        auto client = c.auth == Auth::Token   ? api_.Client()
                      : c.auth == Auth::Wrong ? api_.Client("Bearer " + std::string(api_.token().size(), '0'))
                      : c.auth == Auth::Basic ? api_.Client("Basic dXNlcjpwYXNz")
                                              : api_.ClientWithoutToken();
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        req.body = c.body;
        if (!c.contentType.empty()) req.set_header("Content-Type", c.contentType);
        return client->send(req);
    }

    // Every response body and header seen, for the password check.
    void Keep(const httplib::Response& res) {
        // Header names and values are kept beside the body, because a password could leak through
        // either. Everything goes into one string, which a test searches once at its end.
        seen_ += res.body;
        for (const auto& [name, value] : res.headers) seen_ += name + ": " + value + "\n";
    }

    static constexpr size_t kMaxBody = 64 * 1024;
    // backend_ stands before api_ so that it is built first and destroyed last; api_ is started
    // with the service that backend_ hands out.
    HttpBackend backend_;
    ApiServer api_;
    std::string seen_;
};

// The page's files are served without the token, each with its type; they
// hold nothing of the shop.
TEST_F(VanddHttpRequests, ThePageIsServedWithoutAToken) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/", "text/html; charset=utf-8"}, {"/assets/app.js", "text/javascript; charset=utf-8"},
        {"/assets/style.css", "text/css; charset=utf-8"}};
    for (const auto& [path, type] : files) {
        SCOPED_TRACE(path);
        httplib::Result res = Send({"page", "GET", path, Auth::None, "", "", 200, nullptr, nullptr});
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), type);
        // Searched for as a part of the header, so further directives in the policy do not break
        // the test.
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
        EXPECT_FALSE(res->body.empty());
    }
}

// A scale's pictures come as the bitmap files the library makes of them.
TEST_F(VanddHttpRequests, APictureIsItsBitmapFile) {
    // The exact sizes catch a picture cut short or padded, which the "BM" signature at the start
    // of a bitmap file would not show.
    for (const auto& [which, size] : std::vector<std::pair<std::string, size_t>>{{"logo", 1214}, {"format", 6206}}) {
        SCOPED_TRACE(which);
        const std::string path = "/api/v1/scales/" + backend_.scaleName(0) + "/pictures/" + which;
        httplib::Result res = Send({"picture", "GET", path, Auth::Token, "", "", 200, nullptr, nullptr});
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/bmp");
        EXPECT_EQ(res->body.size(), size);
        EXPECT_EQ(res->body.substr(0, 2), "BM");
    }
}

// Sends the rows of the table one after another to the same server. Each answer is kept for the
// password search, then held against its row: the status first, then the JSON body, then the
// headers that a 401 or 405 must bring.
TEST_F(VanddHttpRequests, EachRequestGetsItsStatusAndError) {
    const std::string scale = backend_.scaleName(0);
    const std::string group = backend_.groupName();
    // The inner braces around group make a JSON array of one string, the form a job's targets must
    // have. The same text serves the rows that should be refused before the job is looked at, such
    // as those without a token.
    const std::string job = json{{"kind", "write"}, {"targets", {group}}, {"text", backend_.priceText()}}.dump();
    // The common start of the range rows, which differ only in their query.
    const std::string records = "/api/v1/scales/" + scale + "/records/plr";
    const std::string json_ = "application/json";
    // The order of the rows matters: those that ask for job 1 need the rows that create jobs to
    // have run before them, and its report is refused because that job is a write. Limits are
    // tried one step beyond: 33 addresses where 32 are allowed, 65536 where a range ends at 65535,
    // and kMaxBody + 1 bytes, which is 65537. An unknown route gives 401 without a token and 404
    // with one, so the token is judged before the route.
    const std::vector<Case> cases = {
        {"health without a token", "GET", "/healthz", Auth::None, "", "", 200, nullptr, nullptr},
        {"no token", "GET", "/api/v1/scales", Auth::None, "", "", 401, "unauthorized", nullptr},
        {"wrong token", "GET", "/api/v1/scales", Auth::Wrong, "", "", 401, "unauthorized", nullptr},
        {"another scheme", "GET", "/api/v1/scales", Auth::Basic, "", "", 401, "unauthorized", nullptr},
        {"no token, unknown route", "GET", "/api/v1/nothing", Auth::None, "", "", 401, "unauthorized", nullptr},
        {"no token, a job", "POST", "/api/v1/jobs", Auth::None, json_, job, 401, "unauthorized", nullptr},
        {"no token, metrics", "GET", "/metrics", Auth::None, "", "", 401, "unauthorized", nullptr},
        {"no token, beside the page's files", "GET", "/assets/none.js", Auth::None, "", "", 401, "unauthorized",
         nullptr},
        {"a picture of an unknown scale", "GET", "/api/v1/scales/no-such-scale/pictures/logo", Auth::Token, "", "",
         404, "unknown_scale", nullptr},
        {"an unknown picture", "GET", "/api/v1/scales/" + scale + "/pictures/photo", Auth::Token, "", "", 404,
         "unknown_picture", nullptr},
        {"a survey of an unknown scale", "GET", "/api/v1/scales/no-such-scale/survey", Auth::Token, "", "", 404,
         "unknown_scale", nullptr},
        {"a survey of no address", "GET", "/api/v1/scales/" + scale + "/survey?addresses=0", Auth::Token, "", "", 400,
         "bad_request", nullptr},
        {"a survey past 32 addresses", "GET", "/api/v1/scales/" + scale + "/survey?addresses=33", Auth::Token, "", "",
         400, "bad_request", nullptr},
        {"a survey's addresses given twice", "GET", "/api/v1/scales/" + scale + "/survey?addresses=2&addresses=3",
         Auth::Token, "", "", 400, "bad_request", nullptr},
        {"a survey with an unknown parameter", "GET", "/api/v1/scales/" + scale + "/survey?line=1", Auth::Token, "",
         "", 400, "unknown_parameter", nullptr},
        {"scales", "GET", "/api/v1/scales", Auth::Token, "", "", 200, nullptr, nullptr},
        {"a scale", "GET", "/api/v1/scales/" + scale, Auth::Token, "", "", 200, nullptr, nullptr},
        {"unknown scale", "GET", "/api/v1/scales/no-such-scale", Auth::Token, "", "", 404, "unknown_scale", nullptr},
        {"unknown route", "GET", "/api/v1/nothing", Auth::Token, "", "", 404, "not_found", nullptr},
        {"route with a tail", "GET", "/api/v1/scales/" + scale + "/x", Auth::Token, "", "", 404, "not_found", nullptr},
        {"records", "GET", records + "?first=1&last=2", Auth::Token, "", "", 200, nullptr, nullptr},
        {"records of an unknown scale", "GET", "/api/v1/scales/no-such-scale/records/plr?first=1&last=2", Auth::Token,
         "", "", 404, "unknown_scale", nullptr},
        {"range backwards", "GET", records + "?first=9&last=2", Auth::Token, "", "", 400, "bad_range", nullptr},
        {"range past 65535", "GET", records + "?first=1&last=65536", Auth::Token, "", "", 400, "bad_range", nullptr},
        {"range not a number", "GET", records + "?first=one&last=2", Auth::Token, "", "", 400, "bad_range", nullptr},
        {"range negative", "GET", records + "?first=-1&last=2", Auth::Token, "", "", 400, "bad_range", nullptr},
        {"range without last", "GET", records + "?first=1", Auth::Token, "", "", 400, "bad_range", nullptr},
        {"range given twice", "GET", records + "?first=1&first=2&last=3", Auth::Token, "", "", 400, "bad_range",
         nullptr},
        {"unknown parameter", "GET", records + "?first=1&last=2&mode=x", Auth::Token, "", "", 400,
         "unknown_parameter", nullptr},
        {"a job", "POST", "/api/v1/jobs", Auth::Token, json_, job, 201, nullptr, nullptr},
        {"a job as a price file", "POST", "/api/v1/jobs?targets=" + group, Auth::Token, "text/plain",
         backend_.priceText(), 201, nullptr, nullptr},
        {"a job for an unknown scale", "POST", "/api/v1/jobs", Auth::Token, json_,
         json{{"kind", "write"}, {"targets", {"no-such-scale"}}, {"text", backend_.priceText()}}.dump(), 404,
         "unknown_scale", nullptr},
        {"a price file for an unknown group", "POST", "/api/v1/jobs?targets=" + group + ",no-such-group", Auth::Token,
         "text/plain", backend_.priceText(), 404, "unknown_scale", nullptr},
        {"malformed JSON", "POST", "/api/v1/jobs", Auth::Token, json_, "{\"kind\": \"write\",", 400, "bad_json",
         nullptr},
        {"JSON nested too deep", "POST", "/api/v1/jobs", Auth::Token, json_, Nested(10000), 400, "bad_json",
         nullptr},
        {"not an object", "POST", "/api/v1/jobs", Auth::Token, json_, "[1, 2]", 400, "bad_request", nullptr},
        {"targets not an array", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "write", "targets": "deli", "text": "x"})", 400, "bad_field", "targets"},
        {"a target not a string", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "write", "targets": [1], "text": "x"})", 400, "bad_field", "targets"},
        {"kind a number", "POST", "/api/v1/jobs", Auth::Token, json_, R"({"kind": 5, "targets": ["deli"]})", 400,
         "bad_field", "kind"},
        {"kind unknown", "POST", "/api/v1/jobs", Auth::Token, json_, R"({"kind": "paint", "targets": ["deli"]})",
         400, "bad_field", "kind"},
        {"first a string", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "read", "targets": ["deli"], "first": "1", "last": 9})", 400, "bad_field", "first"},
        {"last a fraction", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "read", "targets": ["deli"], "first": 1, "last": 9.5})", 400, "bad_field", "last"},
        {"start not a time", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "write", "targets": ["deli"], "text": "x", "start": "tomorrow"})", 400, "bad_field", "start"},
        {"data not base64", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "picture", "targets": ["deli"], "picture": "logo", "data": "a*b="})", 400, "bad_field", "data"},
        {"unknown field", "POST", "/api/v1/jobs", Auth::Token, json_,
         R"({"kind": "write", "targets": ["deli"], "text": "x", "colour": "red"})", 400, "unknown_field", "colour"},
        {"no kind", "POST", "/api/v1/jobs", Auth::Token, json_, R"({"targets": ["deli"]})", 400, "missing_field",
         "kind"},
        {"price file without targets", "POST", "/api/v1/jobs", Auth::Token, "text/plain", backend_.priceText(), 400,
         "missing_field", "targets"},
        {"form body", "POST", "/api/v1/jobs", Auth::Token, "application/x-www-form-urlencoded", job, 415,
         "unsupported_media_type", nullptr},
        {"multipart body", "POST", "/api/v1/jobs", Auth::Token, "multipart/form-data; boundary=x",
         "--x\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n1\r\n--x--\r\n", 415,
         "unsupported_media_type", nullptr},
        {"body too large", "POST", "/api/v1/jobs", Auth::Token, json_, std::string(kMaxBody + 1, ' '), 413,
         "payload_too_large", nullptr},
        {"unknown job", "GET", "/api/v1/jobs/987654", Auth::Token, "", "", 404, "unknown_job", nullptr},
        {"job id not a number", "GET", "/api/v1/jobs/first", Auth::Token, "", "", 404, "unknown_job", nullptr},
        {"cancel an unknown job", "DELETE", "/api/v1/jobs/987654", Auth::Token, "", "", 404, "unknown_job", nullptr},
        {"report of an unknown job", "GET", "/api/v1/jobs/987654/report", Auth::Token, "", "", 404, "unknown_job",
         nullptr},
        {"report of a write job", "GET", "/api/v1/jobs/1/report", Auth::Token, "", "", 409, "not_verify", nullptr},
        {"jobs", "GET", "/api/v1/jobs", Auth::Token, "", "", 200, nullptr, nullptr},
        {"a job shown", "GET", "/api/v1/jobs/1", Auth::Token, "", "", 200, nullptr, nullptr},
        {"put on jobs", "PUT", "/api/v1/jobs", Auth::Token, json_, job, 405, "method_not_allowed", nullptr},
        {"delete on scales", "DELETE", "/api/v1/scales", Auth::Token, "", "", 405, "method_not_allowed", nullptr},
        {"post on health", "POST", "/healthz", Auth::None, json_, "{}", 405, "method_not_allowed", nullptr},
        {"totals", "GET", "/api/v1/totals", Auth::Token, "", "", 200, nullptr, nullptr},
        {"totals from not a time", "GET", "/api/v1/totals?from=yesterday", Auth::Token, "", "", 400, "bad_time",
         nullptr},
        {"metrics", "GET", "/metrics", Auth::Token, "", "", 200, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Names the row in any failure below; otherwise a failed check would show only a line
        // shared by the whole table.
        SCOPED_TRACE(c.name);
        httplib::Result res = Send(c);
        // A missing response ends the test here, with the rest of the table unsent, since there is
        // nothing to read in res.
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        // Comes before the skip for metrics, so that answer is searched for the password as well.
        Keep(*res);
        EXPECT_EQ(res->status, c.status) << res->body;
        // Metrics are plain text and would fail the JSON checks; their format has a test of its
        // own.
        if (std::string(c.name) == "metrics") continue;
        // With exceptions off, a malformed body becomes a discarded value, and the next check can
        // print it.
        json body = json::parse(res->body, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << res->body;
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
        if (c.code == nullptr) {
            EXPECT_FALSE(body.contains("error")) << res->body;
            continue;
        }
        // On an object without the member, this operator inserts a null, so a missing error fails
        // the check instead of throwing.
        ASSERT_TRUE(body["error"].is_object()) << res->body;
        // value returns a std::string here, so the code is compared as text and not by pointer.
        EXPECT_EQ(body["error"].value("code", ""), c.code) << res->body;
        EXPECT_FALSE(body["error"].value("message", "").empty()) << res->body;
        if (c.field) {
            EXPECT_EQ(body["error"].value("field", ""), c.field) << res->body;
        }
        if (c.status == 401) {
            // rfind with position 0 matches only at the very start, so a result of 0 means the
            // header begins with "Bearer"; what follows it is left open.
            EXPECT_EQ(res->get_header_value("WWW-Authenticate").rfind("Bearer", 0), 0u);
        }
        if (c.status == 405) {
            // HTTP requires a 405 to list the methods that the resource does accept.
            EXPECT_FALSE(res->get_header_value("Allow").empty());
        }
    }
    // Searched after the loop, so it covers successes and errors alike, each with its headers.
    EXPECT_EQ(seen_.find(backend_.password()), std::string::npos);
}

// A request refused for its token leaves its body unread: the next request
// on the same client must not be parsed out of that body.
TEST_F(VanddHttpRequests, ARefusedBodyDoesNotSpoilTheNextRequest) {
    // Sends no token by itself, so the Post is refused; the Get below adds the header for its own
    // request only.
    auto client = api_.ClientWithoutToken();
    client->set_keep_alive(true);
    // The body opens with a complete request for /healthz, which is served without a token. Were
    // these bytes left on the connection and read as the next request, the client would get the
    // answer to that one in place of its own.
    const std::string body = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n" + std::string(4000, 'x');
    // Repeated on the same client, so that a refusal also follows a request that was served.
    for (int round = 0; round < 3; ++round) {
        auto refused = client->Post("/api/v1/jobs", body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        auto served = client->Get("/api/v1/scales", {{"Authorization", "Bearer " + api_.token()}});
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200) << served->body;
        // The status alone would not tell the two apart, since /healthz answers 200 too; only the
        // scales' answer has this member.
        EXPECT_NE(served->body.find("\"scales\""), std::string::npos) << served->body;
    }
}

// Gathers answers of many kinds through Keep, from jobs, scales, records, a report, totals and
// metrics, and searches them together at the end. The jobs come first so that the later answers
// have something to show.
TEST_F(VanddHttpRequests, NoResponseCarriesTheScalePassword) {
    const std::string scale = backend_.scaleName(0);
    auto client = api_.Client();
    // A verify job, because its report is fetched below; the report of a write job is refused with
    // 409.
    auto submitted = client->Post("/api/v1/jobs",
                                  json{{"kind", "verify"}, {"targets", {scale}}, {"text", backend_.priceText()}}.dump(),
                                  "application/json");
    ASSERT_TRUE(submitted);
    ASSERT_EQ(submitted->status, 201) << submitted->body;
    const std::string id = std::to_string(json::parse(submitted->body).at("id").get<int64_t>());
    // Totals collected, and a read job's records: every kind of answer.
    for (const json& job : {json{{"kind", "clear_totals"}, {"targets", {backend_.scaleName(1)}}},
                            json{{"kind", "read"}, {"targets", {scale}}, {"op", "plr"}, {"first", 0}, {"last", 20}}}) {
        auto res = client->Post("/api/v1/jobs", job.dump(), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 201) << res->body;
        Keep(*res);
        const std::string path = "/api/v1/jobs/" + std::to_string(json::parse(res->body).at("id").get<int64_t>());
        // Waits before asking, so that the job is shown with what it brought back and not while
        // still under way.
        backend_.Settle();
        auto shown = client->Get(path);
        ASSERT_TRUE(shown);
        Keep(*shown);
    }
    backend_.Settle();
    for (const std::string path : {"/healthz", "/metrics", "/api/v1/scales", "/api/v1/jobs", "/api/v1/totals"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        Keep(*res);
    }
    // These four must also answer 200: an error body in place of the records or the report would
    // make the search pass without looking at them.
    for (const auto& path : {"/api/v1/scales/" + scale, "/api/v1/scales/" + scale + "/records/plr?first=0&last=20",
                             "/api/v1/jobs/" + id, "/api/v1/jobs/" + id + "/report"}) {
        auto res = client->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path << ": " << res->body;
        Keep(*res);
    }
    auto csv = client->Get("/api/v1/totals", {{"Accept", "text/csv"}});
    ASSERT_TRUE(csv);
    Keep(*csv);
    // The search below would succeed on an empty string, so there has to be something in it.
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.find(backend_.password()), std::string::npos);
}

// Asks for the same totals twice, as JSON and as CSV, and uses the JSON to work out how many lines
// and which columns the CSV must have.
TEST_F(VanddHttpRequests, TotalsComeAsCsvWhenAsked) {
    auto client = api_.Client();
    // Clearing a scale's totals collects them first.
    auto cleared = client->Post("/api/v1/jobs", json{{"kind", "clear_totals"}, {"targets", {backend_.scaleName(1)}}}.dump(),
                                "application/json");
    ASSERT_TRUE(cleared);
    ASSERT_EQ(cleared->status, 201) << cleared->body;
    // Both requests come after this, so no collection still under way can add rows between the two
    // answers.
    backend_.Settle();
    auto asJson = client->Get("/api/v1/totals");
    auto asCsv = client->Get("/api/v1/totals", {{"Accept", "text/csv"}});
    ASSERT_TRUE(asJson && asCsv);
    ASSERT_EQ(asCsv->status, 200) << asCsv->body;
    EXPECT_EQ(asCsv->get_header_value("Content-Type").rfind("text/csv", 0), 0u);
    const json rows = json::parse(asJson->body).at("totals");
    // Has to end the test when there are no rows, because rows[0] is read further down.
    ASSERT_FALSE(rows.empty()) << asJson->body.substr(0, 300);
    // A header line, then a line per row, each line ending in CR LF.
    size_t lines = 0;
    // Steps two characters past each CR LF found. For "a,b\r\n1,2\r\n" it finds one at 3, resumes
    // at 5, finds one at 8 and resumes at 10, which makes two lines: the header and one row.
    for (size_t at = 0; (at = asCsv->body.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, rows.size() + 1) << asCsv->body.substr(0, 300);
    // A column per member, an object's members each in a column of its own.
    const std::string header = asCsv->body.substr(0, asCsv->body.find("\r\n"));
    // The first row stands for all of them: its members give the expected columns.
    for (const auto& [key, value] : rows[0].items()) {
        // A member t holding {"sum": 5} is looked for as "t.sum". Of a larger object only the
        // first member is tried, and an empty object is expected under its bare key, as it has no
        // member to name.
        const std::string column = value.is_object() && !value.empty() ? key + "." + value.begin().key() : key;
        // Commas are put around both strings so that whole columns match: ",b," is not found in
        // ",a,bc,", while the first and last columns are still found.
        EXPECT_NE(("," + header + ",").find("," + column + ","), std::string::npos) << column << " in " << header;
    }
}

// Looks first for the HELP and TYPE lines of the expected families, then walks through the body
// line by line to check its form.
TEST_F(VanddHttpRequests, MetricsAreInTheTextExpositionFormat) {
    auto res = api_.Client()->Get("/metrics");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
    for (const char* family : {"vandd_scales_online", "vandd_targets", "vandd_lines_sent_total",
                               "vandd_failures_total", "vandd_exchange_latency_seconds"}) {
        EXPECT_NE(res->body.find(std::string("# HELP ") + family + " "), std::string::npos) << family;
        EXPECT_NE(res->body.find(std::string("# TYPE ") + family + " "), std::string::npos) << family;
    }
    // A histogram in this format must end in a bucket for +Inf, which counts all observations.
    EXPECT_NE(res->body.find("vandd_exchange_latency_seconds_bucket{le=\"+Inf\"} "), std::string::npos);
    EXPECT_NE(res->body.find("vandd_exchange_latency_seconds_count "), std::string::npos);
    // Every line is a comment or NAME[{LABELS}] VALUE.
    size_t at = 0;
    while (at < res->body.size()) {
        size_t end = res->body.find('\n', at);
        // The format wants a newline after the last line too, so running out of newlines before
        // the end of the body is a failure.
        ASSERT_NE(end, std::string::npos) << "the last line has no newline";
        const std::string line = res->body.substr(at, end - at);
        // Moved on before the comment lines are skipped; otherwise the loop would stay on the
        // first of them.
        at = end + 1;
        if (line.rfind("# ", 0) == 0) continue;
        // Split at the last space, since a label's value may contain spaces of its own.
        const size_t space = line.rfind(' ');
        ASSERT_NE(space, std::string::npos) << line;
        EXPECT_EQ(line.rfind("vandd_", 0), 0u) << line;
        const std::string value = line.substr(space + 1);
        EXPECT_FALSE(value.empty()) << line;
        // The set holds digits, sign, point and exponent, and the letters of Inf and NaN. It tests
        // the characters used, not whether they form a number.
        EXPECT_EQ(value.find_first_not_of("0123456789.e+-InfNa"), std::string::npos) << line;
    }
}

// A serial line of three simulated scales (the sample line: scale 1 an M
// scale of S entry 2, each counting four on the line, so that address 4 is
// polled and stays silent), two of them configured, and one more scale on a
// device that is not there.
class VanddHttpLineSurvey : public ::testing::Test {
protected:
    // Builds the set-up from the bottom: the simulated line, the files that describe it, the
    // daemon that reads them, and last the API. The configuration goes through LoadConfig and
    // LoadPassword, so it has to be a valid file on disk.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vandsim::loadSeedDirectory(line_, VANDD_LINE_DATA, error)) << error;
        // Started before the file is written, because the device's name goes into it.
        const std::string pty = server_.startPty();
        const std::string path = dir_.path() + "/vandd.toml";
        // The unnamed stream is closed at the end of this statement, so the password is on disk
        // before it is loaded.
        std::ofstream(dir_.path() + "/scale-password") << "000000\n";
        std::ofstream toml(path);
        // A serial link counts whole seconds: a silent address costs one.
        toml << "[service]\ndata_dir = \"" << dir_.path() << "/data\"\npassword_file = \"" << dir_.path()
             << "/scale-password\"\n[jobs]\ntimeout_ms = 1000\nretries = 0\n";
        struct Scale {
            const char* name;
            std::string device;
            int number;
        };
        // The first two share one device and differ by number, which leaves number 2 on the line
        // but not configured. The third names a path in the temporary directory where nothing is
        // created.
        const Scale scales[] = {{"counter-1", pty, 1}, {"back-room", pty, 3}, {"far", dir_.path() + "/no-such-line", 1}};
        for (const Scale& s : scales)
            toml << "[[scale]]\nname = \"" << s.name << "\"\nlink = \"serial://" << s.device
                 << "?baud=9600&framing=8N1\"\nnumber = " << s.number << "\nmode = \"S\"\n";
        // Closing writes out what is still buffered; without it LoadConfig could read a file that
        // is cut short.
        toml.close();
        vandd::Config config;
        std::string password;
        // The order counts: LoadPassword takes the configuration that LoadConfig has just filled,
        // and is not called if that failed.
        ASSERT_TRUE(vandd::LoadConfig(path, config, error) && vandd::LoadPassword(config, password, error)) << error;
        daemon_ = std::make_unique<vandd::Daemon>(config, password);
        daemon_->start();
        ASSERT_TRUE(api_.Start(*daemon_, vandd::HttpOptions{}, error)) << error;
    }
    // Stops in the reverse order of the start, so that the API goes before the daemon it asks, and
    // the daemon before the line it talks to. gtest calls this even after a fatal failure in
    // SetUp, when daemon_ may still be null.
    void TearDown() override {
        api_.Stop();
        if (daemon_) daemon_->stop();
        server_.stop();
    }

    // Has to stand before server_, which is constructed with it; members are initialised in the
    // order of their declaration.
    vandsim::Engine line_{{1, 2, 3}};
    vandsim::SimServer server_{line_};
    TempDir dir_;
    std::unique_ptr<vandd::Daemon> daemon_;
    ApiServer api_;
};

// The survey is asked of one configured scale but covers the line it is on: the scales configured
// there, what answers at each address, and the S entries.
TEST_F(VanddHttpLineSurvey, TheLineIsMappedAddressByAddress) {
    auto res = api_.Client()->Get("/api/v1/scales/counter-1/survey");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    ASSERT_EQ(res->status, 200) << res->body;
    const json survey = json::parse(res->body);
    // Both configured names on the shared device are expected, and "far" is not, as it is on
    // another one.
    EXPECT_EQ(survey.at("scales"), json({"counter-1", "back-room"}));
    // What one address should show; row k describes address k + 1.
    struct Want {
        const char* kind;
        // Held as JSON so that the silent address can be compared with null in the same way as a
        // name.
        json name;
        const char* kindField;        // the set-up number that is the scale's kind
        json configured;
    };
    // Braces around a single string make a JSON array of one, so configured is compared as a list.
    // The second row has an empty list: that scale answers but is not configured.
    const Want want[] = {{"M", "COUNTER 1", "82", {"counter-1"}},
                         {"S", "COUNTER 2", "10", json::array()},
                         {"S", "BACK ROOM", "05", {"back-room"}},
                         {"none", nullptr, nullptr, json::array()}};
    const json& addresses = survey.at("addresses");
    // Four are expected though three scales answer. The check must be fatal, since indexing a
    // const JSON array beyond its end is undefined.
    ASSERT_EQ(addresses.size(), std::size(want)) << res->body;
    for (size_t k = 0; k < std::size(want); ++k) {
        SCOPED_TRACE(k + 1);
        const json& a = addresses[k];
        EXPECT_EQ(a.at("address"), k + 1);
        EXPECT_EQ(a.at("kind"), want[k].kind);
        EXPECT_EQ(a.at("name"), want[k].name);
        EXPECT_EQ(a.at("configured"), want[k].configured);
        // A null kindField marks the silent address, whose info is null; reading that as a string
        // below would throw.
        if (want[k].kindField == nullptr) {
            EXPECT_TRUE(a.at("info").is_null());
            EXPECT_TRUE(a.at("setup").empty());
            continue;
        }
        // The information line, and its nine numbers after the name.
        char number[32];
        // The address is padded to two digits: for the first one the line must start with "T 01
        // COUNTER 1 ".
        std::snprintf(number, sizeof number, "T %02zu ", k + 1);
        EXPECT_EQ(a.at("info").get<std::string>().rfind(number + a.at("name").get<std::string>() + " ", 0), 0u);
        // Fatal, because the next check reads the seventh of these numbers.
        ASSERT_EQ(a.at("setup").size(), 9u);
        EXPECT_EQ(a.at("setup")[6], want[k].kindField);
    }
    // The whole list is compared, so an additional entry fails as surely as a missing one.
    EXPECT_EQ(survey.at("s_entries"), json::parse(R"([{"entry": 2, "line": 0}])"));
}

// The daemon starts although one configured device does not exist; the fault appears when that
// scale's line is surveyed, as a 503 with a JSON error whose message gives the reason.
TEST_F(VanddHttpLineSurvey, ALineThatCannotBeOpenedIsSaidSo) {
    auto res = api_.Client()->Get("/api/v1/scales/far/survey");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 503) << res->body;
    const json body = json::parse(res->body);
    EXPECT_EQ(body["error"].value("code", ""), "scale_offline");
    EXPECT_NE(body["error"].value("message", "").find("cannot be opened"), std::string::npos) << res->body;
}

}  // namespace
