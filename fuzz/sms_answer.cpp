// libFuzzer target: the SMS gateway's answer, read for the members the
// service looks at.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sms/SysJSONParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    for (const char* tag : {"status", "message", "details"}) tobrix::sj_Parse_Tag(answer, tag);
    return 0;
}
