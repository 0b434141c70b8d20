// libFuzzer target: one shop customer's JSON, as the customer import loads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "woo/WooRecordJson.h"
#include "woo/orders/TWooCustomer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tobrix::TWooCustomer customer;
    try {
        customer.LoadFromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const tobrix::EWooJSONTypeError&) {
        // The loader's documented refusal of a member of the wrong type.
    }
    return 0;
}
