// SPDX-License-Identifier: MIT
// The verify report through the API: a record changed on one scale behind
// the service's back is found, named, and a correction job mends it.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "http_fixture.h"
#include "http_service.h"

namespace {

using nlohmann::json;

// Takes a price write through a full check and repair over HTTP, against simulated scales. The
// fixture starts the backend, then the API server on its service, then a client. Run posts a job
// and waits for it, and Get reads what it left. The ids that Run returns tie the jobs together:
// the verify names the write, and the correction names the verify.
constexpr unsigned kPluFile = 1;

class VanddHttpVerify : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(backend_.Start(error)) << error;
        ASSERT_TRUE(api_.Start(backend_.service(), {}, error)) << error;
        client_ = api_.Client();
    }
    // Submits body and waits for the job to end; its id.
    int64_t Run(const json& body) {
        auto res = client_->Post("/api/v1/jobs", body.dump(), "application/json");
        // An ASSERT cannot be used in a function that returns a value, so a missing response is
        // recorded here and the caller gets id 0.
        EXPECT_TRUE(res);
        if (!res) return 0;
        EXPECT_EQ(res->status, 201) << res->body;
        // The response was made when the job was created and supplies only the id; results have to
        // be fetched after this wait.
        backend_.Settle();
        return json::parse(res->body).value("id", int64_t{0});
    }
    json Get(const std::string& path) {
        auto res = client_->Get(path);
        EXPECT_TRUE(res) << path;
        if (!res) return json();
        EXPECT_EQ(res->status, 200) << path << ": " << res->body;
        // With false as the last argument, text that is not JSON gives a discarded value instead
        // of an exception.
        return json::parse(res->body, nullptr, false);
    }

    // Members are destroyed in reverse order, so the client and the server go before the backend
    // whose service they use. Keep this order.
    HttpBackend backend_{5};
    ApiServer api_;
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(VanddHttpVerify, AChangedRecordIsReportedAndCorrected) {
    const int64_t write = Run({{"kind", "write"}, {"targets", {backend_.groupName()}}, {"text", backend_.priceText()}});
    const std::string changed = backend_.scaleName(1);
    vandsim::Engine& files = backend_.scaleFiles(1);
    const auto held = files.record(HttpBackend::kNumber, kPluFile, 3);
    ASSERT_FALSE(held.empty());
    // Zeros of the same length change the record's content but not its size. held is a copy of the
    // original, kept for the comparison after the correction.
    ASSERT_TRUE(files.putRecord(HttpBackend::kNumber, kPluFile, 3, decltype(held)(held.size(), 0)));

    const int64_t verify = Run({{"kind", "verify"}, {"targets", {backend_.groupName()}}, {"verifies_job", write}});
    json report = Get("/api/v1/jobs/" + std::to_string(verify) + "/report");
    // The default is the failing answer, so a report without the field does not pass; the last
    // check uses false for the same reason.
    EXPECT_FALSE(report.value("clean", true)) << report.dump();
    ASSERT_EQ(report["scales"].size(), HttpBackend::kScales) << report.dump();
    for (const json& scale : report["scales"]) {
        SCOPED_TRACE(scale.dump());
        // The changed scale must be "done" as well: a difference is a finding, not a failed job.
        EXPECT_EQ(scale.value("state", ""), "done");
        if (scale.value("scale", "") != changed) {
            EXPECT_TRUE(scale["differences"].empty());
            continue;
        }
        ASSERT_EQ(scale["differences"].size(), 1u);
        EXPECT_EQ(scale["differences"][0].value("record", -1), 3);
    }
    // The job itself shows the same findings per target.
    const json shown = Get("/api/v1/jobs/" + std::to_string(verify));
    for (const json& target : shown["scales"]) EXPECT_TRUE(target.contains("differences")) << target.dump();

    // No targets or text are given: the job has to work out both from the verify it corrects, and
    // must reach only the changed scale.
    const int64_t correction = Run({{"kind", "write"}, {"corrects_job", verify}});
    const json corrected = Get("/api/v1/jobs/" + std::to_string(correction));
    ASSERT_EQ(corrected["scales"].size(), 1u) << corrected.dump();
    EXPECT_EQ(corrected["scales"][0].value("scale", ""), changed);
    EXPECT_EQ(corrected["scales"][0].value("state", ""), "done");
    // Read from the scale's own files, so the repair is not taken on the API's word.
    EXPECT_EQ(files.record(HttpBackend::kNumber, kPluFile, 3), held);

    const int64_t again = Run({{"kind", "verify"}, {"targets", {backend_.groupName()}}, {"verifies_job", write}});
    EXPECT_TRUE(Get("/api/v1/jobs/" + std::to_string(again) + "/report").value("clean", false));
}

}  // namespace
