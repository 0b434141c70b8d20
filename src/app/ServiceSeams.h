// The steps of a service row that live in other units: verifying the
// service user, logging into the company and branch, and the inbound and
// outbound passes. The cycle calls them through this table; the units that
// provide them install themselves at start-up. An empty entry means the
// step is not available in this build.
#pragma once

#include <functional>
#include <string>

namespace tobrix {

struct ServiceSeams {
    // sli_VerifyUser for the company, user and password; false with gErrorMsg set.
    std::function<bool(const std::string& co, const std::string& user, const std::string& password)> verifyUser;
    // The company login sequence for a company and branch; false with gErrorMsg set.
    std::function<bool(const std::string& co, const std::string& branch)> loginToCompany;
    // secss_EC_Process_Records: the inbound pass.
    std::function<void()> inboundPass;
    // secss_LOCAL_Triggers: the outbound pass.
    std::function<void()> outboundPass;
};

ServiceSeams& app_Seams();
void app_ResetSeams();

}  // namespace tobrix
