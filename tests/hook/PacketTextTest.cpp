#include "hook/PacketText.h"

#include <gtest/gtest.h>

namespace {

TEST(PacketText, FixedFieldsThenPayloadOneCharacterPerByte)
{
    struct Case {
        const char* name;
        uint16_t port;
        uint32_t address;
        uint32_t number;
        std::string payload;
        std::string expected;
    };
    const Case cases[] = {
        {"short port and address are padded", 80, 0x0a000001, 7, "GET / HTTP/1.1\r\n",
         "   8010.0.0.1       socketHandle::0000000007GET / HTTP/1.1\r\n"},
        {"widest fields fill them exactly", 65535, 0xffffffff, 4294967295u, "",
         "65535255.255.255.255socketHandle::4294967295"},
        {"non-printing bytes become dots, CR and LF stay", 1935, 0x7f000001, 1,
         std::string("\x02\x00\x07" "connect\x00\x3f\xf0\t\r\n\x7f\x80\xff", 19),
         " 1935127.0.0.1      socketHandle::0000000001...connect.?..\r\n..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PacketText::make(c.port, c.address, c.number, c.payload), c.expected) << c.name;
}

} // namespace
