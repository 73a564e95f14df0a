// SPDX-License-Identifier: MIT
// The Service the API tests run against, with what the tests need to know
// of it: its scales, a group, a price file for them, the planted password.
#pragma once

#include <memory>
#include <string>

#include "http_interim_service.h"

class HttpBackend {
public:
    bool Start(std::string&) {
        service_ = std::make_unique<InterimService>(password());
        return true;
    }
    vandd::Service& service() { return *service_; }
    std::string scaleName(int k) const { return "deli-" + std::to_string(k + 1); }
    std::string groupName() const { return "deli"; }
    size_t targetsOfGroup() const { return 3; }
    std::string priceText() const { return "PLU 1 Apples 199\n"; }
    std::string password() const { return "planted-Pw-5e1c7a"; }
    // Until the jobs in hand have ended.
    void Settle() {}

private:
    std::unique_ptr<InterimService> service_;
};
