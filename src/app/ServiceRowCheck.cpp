/*
 * Checks a service row's shop address and time-of-day texts without any connection, returning ""
 * when usable or a short phrase naming what is wrong.
 */
#include "app/ServiceRowCheck.h"

#include "db/SysFuncGlobal.h"

namespace tobrix {

std::string app_ShopAddressProblem(const std::string& url) {
    const std::string u = sfg_Trim(url);
    if (u.empty()) return "is empty";
    const std::string lower = sfg_Lower(u);
    size_t hostStart = 0;
    if (lower.rfind("https://", 0) == 0) hostStart = 8;
    else if (lower.rfind("http://", 0) == 0) hostStart = 7;
    else return "is not an http:// or https:// address";
    const size_t hostEnd = u.find_first_of("/?#", hostStart);
    std::string host = u.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // Anything up to the last '@' is dropped, so only the host and port are checked; a host that
    // begins with ':' carries only a port.
    if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    if (host.empty() || host[0] == ':') return "names no host";
    if (host.find_first_of(" \t\"<>\\^`{|}") != std::string::npos) return "holds characters no address may hold";
    return "";
}

std::string app_TimeOfDayProblem(const std::string& time) {
    if (time.empty()) return "is blank (the row is never processed)";
    const bool shape = time.size() == 8 && time[2] == ':' && time[5] == ':' &&
                       std::string(time).erase(5, 1).erase(2, 1).find_first_not_of("0123456789") == std::string::npos;
    if (!shape) return "is not a time of day written hh:mm:ss";
    const int h = std::stoi(time.substr(0, 2)), m = std::stoi(time.substr(3, 2)), s = std::stoi(time.substr(6, 2));
    if (h > 23 || m > 59 || s > 59) return "is not a time of day (00:00:00 to 23:59:59)";
    return "";
}

}  // namespace tobrix
