// The command service over real loopback TCP: replies, state round trips, records, and
// input that a server must survive.
#include "sim/sim_fixture.h"

namespace orvane::test {
namespace {

using CommandService = SimTest;

// `set` must be answered with a bare "!01\r"; `query` must then return `reply`.
struct RoundTrip {
    const char* set;
    const char* query;
    const char* reply;
};

TEST_F(CommandService, WhatIsSetIsReadBack) {
    const RoundTrip cases[] = {
        {"~01PG3C4T2M1", "~01P", "!01G3C4T2M1\r"},
        {"~01PG0C16T8M0", "~01P", "!01G0C@T8M0\r"},  // 16 as the character '0' + 16
        {"~01R001000", "~01R", "!01001000\r"},
        {"~01R-00005", "~01R", "!01-00005\r"},
        {"~01T0000012345", "~01T", "!010000012345\r"},
        {"~01T4294967295", "~01T", "!014294967295\r"},
        {"~01A2", "~01A", "!012\r"},
        {"~01RPF7", "~01RP", "!01P7\r"},
        {"~01DT00042", "~01DT", "!0100042\r"},
        {"~01M00001234", "~01M", "!0100001234\r"},
        {"~01ED03G40490FDB", "~01ED03", "!0140490FDB\r"},
        {"@01AF", "~01N", "!010\r"},
    };
    auto client = CommandClient();
    for (const RoundTrip& c : cases) {
        EXPECT_EQ(client->Command(c.set), "!01\r") << c.set;
        EXPECT_EQ(client->Command(c.query), c.reply) << c.set;
    }
    const sim::ScanState state = module().state();
    // Where two rows set the same field, the later one counts: channel count 16 from the second
    // "P" row, rate -5 from the second "R" row.
    EXPECT_EQ(state.chCnt, 16);
    EXPECT_EQ(state.trigMode, 8);
    EXPECT_EQ(state.sampleRate, -5);
    EXPECT_EQ(state.targetCnt, 4294967295u);
    EXPECT_EQ(state.acqMode, 2);
    EXPECT_EQ(state.rmsPF, 7);
    EXPECT_EQ(state.rmsDT, 42);
    EXPECT_EQ(state.middleCnt, 1234u);
    EXPECT_EQ(state.extGainBits[3], 0x40490FDBu);
    EXPECT_EQ(state.outputs, 0xFu);
}

TEST_F(CommandService, RepliesHaveTheShapesTheParsersNeed) {
    // This is a copy: edits reach the module only through setState, and fields left alone keep
    // their values.
    sim::ScanState state = module().state();
    state.digitalB = 5;
    state.digitalA = 12;
    state.gainCode[2] = 0xBEEF;
    state.offsetCode[2] = 0x0042;
    module().setState(state);
    auto client = CommandClient();

    EXPECT_EQ(client->Command("~01P"), "!01G0C8T0M0\r");
    EXPECT_EQ(client->Command("~01RP").size(), 6u);           // five characters and "\r"
    EXPECT_EQ(client->Command("~01ED00"), "!013F800000\r");   // 1.0, eleven characters
    EXPECT_EQ(client->Command("~01ED07G3F800000"), "!01\r");  // three characters
    // Four hex digits of gain code, then four of offset code, both with leading zeros kept.
    EXPECT_EQ(client->Command("~01GC2"), "!01BEEF0042\r");
    EXPECT_EQ(client->Command("~01GC0"), "!0110000200\r");
    EXPECT_EQ(client->Command("@01"), "!5<\r");  // B then A; 12 as '0' + 12
    // Eight values of seven characters each, sign included, with no separators: 56 characters and
    // the "\r".
    EXPECT_EQ(client->Command("#01"), "-02.500-01.250+00.000+01.250+02.500+03.750+05.000+06.250\r");
    for (const char* control : {"~01S", "~01Z", "~01E", "Q"}) {
        EXPECT_EQ(client->Command(control), "!01\r") << control;
    }

    // Analog values that do not fit three decimals still take exactly seven characters.
    state = module().state();
    // Decimals give way to keep the width: 123.456 becomes +123.46, -5000 keeps one decimal, and
    // 1e9 is held at +999999.
    state.analogIn[0] = 123.456f;
    state.analogIn[1] = -5000.0f;
    state.analogIn[2] = 1e9f;
    module().setState(state);
    const std::string analog = client->Command("#01");
    ASSERT_EQ(analog.size(), 57u);
    EXPECT_EQ(analog.substr(0, 21), "+123.46-5000.0+999999");
}

TEST_F(CommandService, OutputBitsAndWholeOutputs) {
    auto client = CommandClient();
    EXPECT_EQ(client->Command("@01A5"), "!01\r");
    EXPECT_EQ(module().state().outputs, 0x5u);
    // One hex digit names the bit and the last digit its new value: "31" switches bit 3 on, "B1"
    // bit 11 on, "00" bit 0 off. From 0x5 that gives 0x80C.
    EXPECT_EQ(client->Command("#01A31"), "!01\r");
    EXPECT_EQ(client->Command("#01AB1"), "!01\r");
    EXPECT_EQ(client->Command("#01A00"), "!01\r");
    EXPECT_EQ(module().state().outputs, 0x5u - 1 + 8 + 0x800);
    // With three digits, the first two are the bit number in hex: 1F is 31, which adds 0x80000000.
    EXPECT_EQ(client->Command("#01A1F1"), "!01\r");  // bit 31
    EXPECT_EQ(module().state().outputs, 0x8000080Cu);
}

TEST_F(CommandService, MalformedCommandsAreErrorsAndChangeNothing) {
    // Besides broken syntax, these probe the limits: 4294967296 is one above the largest 32-bit
    // count, "ED08" and "GC8" index one past the last channel, and "#01A201" names bit 32. An
    // empty line is an error as well.
    const char* lines[] = {
        "",
        "~01",
        "~01X",
        "~02P",
        "?01",
        "~01PG1C2T3",
        "~01PG1C2T3M4X",
        "~01PGC2T3M4",
        "~01R12a",
        "~01R--1",
        "~01R99999999999",
        "~01T-1",
        "~01T4294967296",
        "~01RPF",
        "~01DTx",
        "~01Mx",
        "~01ED08",
        "~01ED0",
        "~01ED00G123",
        "~01ED00G12345678X",
        "~01GC8",
        "~01GC",
        "#01A",
        "#01A32",
        "#01A201",
        "#01AG1",
        "@01AG",
        "@01A123456789",
        "Q1",
        "q",
        "~01S1",
        "\x01\x02\xff",
    };
    auto client = CommandClient();
    // Taken before the first line, so one comparison at the end covers every command in the list.
    const sim::ScanState before = module().state();
    for (const char* line : lines) {
        EXPECT_EQ(client->Command(line), "?01\r") << "line: " << line;
    }
    EXPECT_TRUE(SameSettings(before, module().state()));
    EXPECT_FALSE(module().streaming());
}

TEST_F(CommandService, EveryLineIsRecordedInOrderWithItsTime) {
    auto client = CommandClient();
    // Three lines in one send, one line in three sends, and "\r\n" line ends.
    ASSERT_TRUE(client->Send("~01P\r~01R\r~01T\r"));
    EXPECT_EQ(client->ReceiveLine(), "!01G0C8T0M0\r");
    EXPECT_EQ(client->ReceiveLine(), "!01000100\r");
    EXPECT_EQ(client->ReceiveLine(), "!010000000000\r");
    ASSERT_TRUE(client->Send("~01"));
    ASSERT_TRUE(client->Send("M0000"));
    ASSERT_TRUE(client->Send("0007\r"));
    EXPECT_EQ(client->ReceiveLine(), "!01\r");
    // The "\n" after each "\r" must be skipped; otherwise it would become the first byte of the
    // next line and spoil "~01A".
    ASSERT_TRUE(client->Send("~01M\r\n~01A\r\n"));
    EXPECT_EQ(client->ReceiveLine(), "!0100000007\r");
    EXPECT_EQ(client->ReceiveLine(), "!010\r");

    // The line sent in three pieces appears as one record, and no record holds a line end.
    const std::vector<std::string> expected = {"~01P",         "~01R", "~01T",
                                               "~01M00000007", "~01M", "~01A"};
    EXPECT_EQ(module().commandLines(), expected);
    const std::vector<sim::CommandRecord> records = module().commands();
    ASSERT_EQ(records.size(), expected.size());
    // Equal times are allowed, since lines arriving in one send may be handled within the same
    // clock tick.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_GE(records[i].timeMs, records[i - 1].timeMs);
    EXPECT_GE(records.front().timeMs, 0.0);

    module().clearRecords();
    EXPECT_TRUE(module().commands().empty());
}

TEST_F(CommandService, OverlongLinesAreDroppedAndAnsweredOnce) {
    auto client = CommandClient();
    // 256 bytes is one too many; the line is cut in the record and answered "?01" once.
    ASSERT_TRUE(client->Send(std::string(256, 'A') + "\r"));
    EXPECT_EQ(client->ReceiveLine(), "?01\r");
    // A megabyte without a line end, then its end: one "?01", and the module still serves.
    const std::string chunk(65536, 'B');
    // 16 times 65536 bytes is 1048576, all without a "\r", so the module has to discard input
    // instead of collecting it.
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(client->Send(chunk));
    ASSERT_TRUE(client->Send("\r~01P\r"));
    EXPECT_EQ(client->ReceiveLine(), "?01\r");
    EXPECT_EQ(client->ReceiveLine(), "!01G0C8T0M0\r");
    // 255 bytes is still a line (an unknown one).
    EXPECT_EQ(client->Command(std::string(255, 'C')), "?01\r");

    // One record per line, not per chunk: the A line, the megabyte, "~01P" and the C line.
    const std::vector<sim::CommandRecord> records = module().commands();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(records[0].overlong);
    // The record keeps the first 255 of the 256 bytes; only the flag tells it from a full line of
    // 255.
    EXPECT_EQ(records[0].line, std::string(255, 'A'));
    EXPECT_TRUE(records[1].overlong);
    EXPECT_FALSE(records[2].overlong);
    EXPECT_FALSE(records[3].overlong);
    EXPECT_EQ(records[3].line.size(), 255u);
}

TEST_F(CommandService, BinaryGarbageGetsOneErrorPerLineAndServingGoesOn) {
    auto client = CommandClient();
    std::string garbage;
    // 7919 is odd, so each run of 256 steps yields every byte value once. A "\r" therefore comes
    // every 256 bytes, leaving at most 255 bytes between two of them, and no line is overlong.
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
    int lineEnds = 0;
    for (char c : garbage) lineEnds += c == '\r';
    // The garbage holds NUL bytes, and its last line has not ended: the "\r" ends it.
    garbage += "\r";
    // 4096 / 256 gives 16 line ends, and the added one makes 17 expected replies.
    ++lineEnds;
    ASSERT_TRUE(client->Send(garbage));
    // Stops at the first wrong or missing reply, as every later read would be off too.
    for (int i = 0; i < lineEnds; ++i) ASSERT_EQ(client->ReceiveLine(), "?01\r") << i;
    EXPECT_EQ(client->Command("~01P"), "!01G0C8T0M0\r");
}

TEST_F(CommandService, ServesSeveralConnectionsAtOnceWithOneState) {
    auto first = CommandClient();
    auto second = CommandClient();
    // Sent without waiting, so the other connection's command can overlap with it.
    ASSERT_TRUE(first->Send("~01R000250\r"));
    EXPECT_EQ(second->Command("~01T0000000009"), "!01\r");
    // Reading this reply first proves the rate is set before the second connection asks for it. It
    // also shows that replies go to the connection that sent the command.
    EXPECT_EQ(first->ReceiveLine(), "!01\r");
    EXPECT_EQ(second->Command("~01R"), "!01000250\r");
    EXPECT_EQ(first->Command("~01T"), "!010000000009\r");
    EXPECT_EQ(module().commandConnections(), 2);
}

TEST_F(CommandService, AFloodOfConnectionsIsBoundedAndServingGoesOn) {
    sim::Options options;
    options.maxConnectionsPerPort = 8;
    Restart(options);
    std::vector<std::unique_ptr<RawClient>> flood;
    // The clients stay in the vector so the served ones keep their places; 40 attempts against a
    // bound of 8 leave 32 rejected.
    for (int i = 0; i < 40; ++i) flood.push_back(CommandClient());
    // Beyond the bound, connections are accepted and closed at once.
    EXPECT_TRUE(WaitFor([&] { return module().rejectedConnections() == 32; }));
    int answered = 0;
    // A closed connection yields something other than the expected reply and adds 0, so the sum
    // counts the served clients.
    for (auto& client : flood) answered += client->Command("~01A", 2000) == "!010\r";
    EXPECT_EQ(answered, 8);
    flood.clear();
    // Once the flood is gone, a new connection is served again.
    EXPECT_TRUE(WaitFor([&] {
        // Each attempt opens a new connection, because one rejected while places are still being
        // freed stays closed.
        auto client = CommandClient();
        return client->Command("~01P", 1000) == "!01G0C8T0M0\r";
    }));
}

TEST_F(CommandService, StartStopAndRestart) {
    auto client = CommandClient();
    EXPECT_EQ(client->Command("~01P"), "!01G0C8T0M0\r");
    module().Stop();
    module().Stop();  // idempotent
    EXPECT_FALSE(module().running());
    // Stopping also ends connections that are already open, so the client from before cannot be
    // used after the restart.
    EXPECT_TRUE(client->WaitClosed(5000));
    RawClient refused(module().options().address, module().options().commandPort);
    EXPECT_FALSE(refused.connected());

    ASSERT_TRUE(module().Start());
    EXPECT_TRUE(module().Start());  // idempotent while running
    auto again = CommandClient();
    EXPECT_EQ(again->Command("~01P"), "!01G0C8T0M0\r");

    // A second module cannot take ports that are in use.
    sim::Options options;
    // Only the address is copied. The ports stay at the defaults of Options, so the clash depends
    // on the running module holding those.
    options.address = module().options().address;
    sim::Module other(options);
    EXPECT_FALSE(other.Start());
}

}  // namespace
}  // namespace orvane::test
