/*
 * Supplies the service cycle's seams with the ERP's routines: a user check that runs through the
 * sli_ login globals, the company login, and the inbound and outbound synchronisation passes, each
 * wrapped in a lambda.
 */
#include "root/ErpSeams.h"

#include "app/ServiceSeams.h"
#include "app/SysECSSControl.h"
#include "erp/login/SysLogIn.h"

namespace tobrix {

void erp_InstallSeams() {
    ServiceSeams& s = app_Seams();
    s.verifyUser = [](const std::string& co, const std::string& user, const std::string& password) {
        // sli_VerifyUser takes its input from these globals, so all three must be set before it is
        // called; the password is cleared on both outcomes.
        sli_DBDefCO = co;
        sli_UserCode = user;
        sli_UserPswd = password;
        const bool ok = sli_VerifyUser();
        sli_UserPswd.clear();  // no copy of the password outlives the check
        return ok;
    };
    s.loginToCompany = [](const std::string& co, const std::string& branch) { return Login_to_Company(co, branch); };
    s.inboundPass = [] { secss_EC_Process_Records(); };
    s.outboundPass = [] { secss_LOCAL_Triggers(); };
}

}  // namespace tobrix
