/*
 * Checks that each technician message that decodes also re-encodes to the very bytes consumed.
 */
#include "codec.hpp"
#include "round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvo::fuzz::check_round_trip({data, size}, tarvo::decode_tech_msg_prefix, tarvo::decode_tech_msg,
                                  tarvo::encode_tech_msg);
    return 0;
}
