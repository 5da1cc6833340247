// The operations that send the frames and read the replies through a connection: the exact
// bytes the printer receives, and what each failure leaves in the record, the status and
// the codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>

#include "platform/system/files.h"
#include "protocol/data_frame.h"
#include "protocol/status_query.h"
#include "tests/support/manual_clock.h"
#include "tests/support/named_rows.h"
#include "tests/support/printer_bytes.h"
#include "tests/support/scripted_usb.h"
#include "usb/printer_port.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace printer_bytes;

namespace {

using named_rows::PrintTo;

// Opens a port on the first scripted device and keeps transfers and sleeps in one log, so a test
// can check their order. The order of the members matters: the scripted library and the clock are
// in place before the port is built, and because members are destroyed in reverse, the port goes
// first while both are still there. The members are public because the arrange functions of the
// rows reach into the fixture from outside.
class FrameTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Sleeps go into the same log as the transfers, which lets a test see that a wait lies
        // between a write and a read.
        clock.onSleep = [this](DWORD ms) { usb.Note("sleep " + std::to_string(ms)); };
        ASSERT_TRUE(port.Open());
        // Drops whatever opening the port logged, so the exact comparisons below see the test's
        // own transfers alone.
        usb.log.clear();
    }

    // Closes one pipe of the open connection, as a test of a half-open state needs.
    void ClosePipe(HANDLE& handle) {
        CloseHandle(handle);
        // CloseHandle does not change the variable. Without this line the port would still hold
        // the old value and take the pipe for open.
        handle = INVALID_HANDLE_VALUE;
        usb.log.clear();
    }

    ScriptedUsb usb;
    ScopedUsbLibrary installed{usb};
    ScriptedDevice& printer = usb.Device(0);
    ManualClock clock{1000};
    ScopedClock clockInPlace{clock};
    CPrinterPort port;
};

// ---- version request and reply ----

TEST_F(FrameTest, VersionRequestIsSixBytesInOneWrite) {
    EXPECT_TRUE(port.SendVersionRequest());
    EXPECT_THAT(printer.frames, ElementsAre(kVersionRequest)) << Hex(printer.frames.at(0));
    EXPECT_EQ(port.lastError, kPortOk);
}

// ---- the same faults for each of the three frames the host sends ----

enum class WriteFault { ShortWrite, FailedWrite, WritePipeClosed };

// One sender, with what the fault test needs to judge it. The length is that of the whole frame,
// so that a short write can be made exactly one byte short. The two codes differ by sender because
// the EWU command reports through the query and the others through the port.
struct SenderCase {
    const char* name;
    std::size_t frameLength;
    // Sends the frame and gives the code that the sender reports its failures in.
    std::function<bool(CPrinterPort&, std::int32_t& code)> send;
    std::int32_t transferFailed;
    std::int32_t notOpen;
};

// Long enough to make the data frame 512 + 1552 = 2064 bytes, so its short write stops at 2063.
const Bytes kSegment(1552, 0x33);

const SenderCase kSenders[] = {
    {"VersionRequest", kVersionRequest.size(),
     [](CPrinterPort& port, std::int32_t& code) {
         const bool sent = port.SendVersionRequest();
         code = port.lastError;
         return sent;
     },
     kPortTransferFailed, kPortNotOpen},
    {"DataFrame", kDataHeaderLength + kSegment.size(),
     [](CPrinterPort& port, std::int32_t& code) {
         const bool sent = SendDataFrame(port, 0x11, kSegment.data(), 1552);
         code = port.lastError;
         return sent;
     },
     kPortTransferFailed, kPortNotOpen},
    {"EwuCommand", kEwuCommand.size(),
     [](CPrinterPort& port, std::int32_t& code) {
         // A new query for each call, so the code read below comes from this send and not from an
         // earlier one.
         CStatusQuery query;
         const bool sent = query.SendEwuCommand(port);
         code = query.errorCode;
         return sent;
     },
     kQueryTransferFailed, kQueryPipeNotOpen},
};

// Gives the second half of a test name, so the rows read as DataFrameShortWrite and the like. The
// return after the switch serves a value outside the enumeration.
const char* FaultName(WriteFault fault) {
    switch (fault) {
        case WriteFault::ShortWrite:
            return "ShortWrite";
        case WriteFault::FailedWrite:
            return "FailedWrite";
        case WriteFault::WritePipeClosed:
            return "WritePipeClosed";
    }
    return "";
}

class SenderFaultTest : public FrameTest,
                        public ::testing::WithParamInterface<std::tuple<SenderCase, WriteFault>> {};

// Runs each sender against each fault, nine tests in all. The fault is armed before the send, and
// the code must tell a transfer that was tried and failed from a pipe that was not open.
TEST_P(SenderFaultTest, FailsWithTheCodeOfTheFault) {
    const auto& [sender, fault] = GetParam();
    switch (fault) {
        case WriteFault::ShortWrite:
            // One byte less than the frame: 5 of 6 for the version request. The write itself
            // succeeds, so only a comparison of the count written with the frame length can find
            // this fault.
            printer.ShortenNextWrite(sender.frameLength - 1);
            break;
        case WriteFault::FailedWrite:
            printer.FailNextWrite();
            break;
        case WriteFault::WritePipeClosed:
            ClosePipe(port.writeHandle);
            break;
    }
    std::int32_t code = 0;
    EXPECT_FALSE(sender.send(port, code));
    if (fault == WriteFault::WritePipeClosed) {
        EXPECT_EQ(code, sender.notOpen);
        // ClosePipe cleared the log, so an empty list means that the send stopped before it
        // reached the library.
        EXPECT_THAT(usb.LogLines("write"), IsEmpty());
    } else {
        EXPECT_EQ(code, sender.transferFailed);
        EXPECT_THAT(usb.LogLines("write"), ::testing::SizeIs(1)) << "one write, never a retry";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SenderFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kSenders),
                                            ::testing::Values(WriteFault::ShortWrite,
                                                              WriteFault::FailedWrite,
                                                              WriteFault::WritePipeClosed)),
                         [](const auto& info) {
                             // The test framework needs a unique name of letters, digits and
                             // underscores for each row; joining sender and fault gives one for
                             // each pair.
                             return std::string(std::get<0>(info.param).name) +
                                    FaultName(std::get<1>(info.param));
                         });

// What the record must hold after the call: the names from the reply, the bytes the test put there
// beforehand, or zeros throughout.
enum class Expected { Decoded, Prepared, AllZero };

struct VersionReplyCase {
    const char* name;
    // Takes the fixture as well as the printer and the port, because the row with the closed read
    // pipe needs ClosePipe.
    std::function<void(FrameTest&, ScriptedDevice&, CPrinterPort&)> arrange;
    bool result;
    Expected record;
    std::int32_t lastError;
};

class VersionReplyTest : public FrameTest,
                         public ::testing::WithParamInterface<VersionReplyCase> {};

const LutVersionRecord kEmptyRecord{};
// Names of eight, one and no characters. The empty one stands before another name, so a decoder
// that skipped it or stopped at it would be caught.
const std::vector<std::string> kNames = {"SLTA0001", "SLTB0002", "S", "", "12345678"};

TEST_P(VersionReplyTest, ResultRecordAndCode) {
    const VersionReplyCase& row = GetParam();
    row.arrange(*this, printer, port);
    LutVersionRecord record;
    // A filler that is neither zero nor one of the names, so an untouched record can be told from
    // a cleared one and from a decoded one.
    std::memset(record.names, 'p', sizeof record.names);
    const LutVersionRecord prepared = record;

    EXPECT_EQ(port.ReadVersionReply(record), row.result);
    EXPECT_EQ(port.lastError, row.lastError);
    // A short or failed read still counts as one, so this also shows that the port does not read
    // again for the rest of a reply. With the pipe closed no read is tried.
    EXPECT_THAT(usb.LogLines("read"), ::testing::SizeIs(row.lastError == kPortNotOpen ? 0 : 1))
        << "one read of 124 bytes at most";
    switch (row.record) {
        case Expected::Decoded:
            for (int i = 0; i < 15; ++i) {
                // Names 5 to 14 are not in the reply and must come out empty. As the record was
                // full of 'p', this holds only if decoding also overwrites the entries that have
                // no name.
                EXPECT_EQ(record.Name(i), i < 5 ? kNames[i] : "") << i;
            }
            break;
        case Expected::Prepared:
            EXPECT_EQ(0, std::memcmp(&record, &prepared, sizeof record));
            break;
        case Expected::AllZero:
            // A reply of the right length with wrong content clears the record, unlike a failed
            // transfer, which leaves it alone.
            EXPECT_EQ(0, std::memcmp(&record, &kEmptyRecord, sizeof record));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VersionReplyTest,
    ::testing::Values(VersionReplyCase{"Whole",
                                       [](auto&, auto& printer, auto&) {
                                           printer.replies.push_back(VersionReply(kNames));
                                       },
                                       true, Expected::Decoded, kPortOk},
                      VersionReplyCase{"OneByteShort",
                                       [](auto&, auto& printer, auto&) {
                                           Bytes reply = VersionReply(kNames);
                                           reply.pop_back();
                                           printer.replies.push_back(reply);
                                       },
                                       false, Expected::Prepared, kPortTransferFailed},
                      VersionReplyCase{
                          "MagicOnly",
                          [](auto&, auto& printer, auto&) { printer.replies.push_back(kMagic); },
                          false, Expected::Prepared, kPortTransferFailed},
                      VersionReplyCase{"ReadFails",
                                       [](auto&, auto& printer, auto&) {
                                           // A whole reply is waiting, so the failure can come
                                           // only from the read and not from a missing reply.
                                           printer.replies.push_back(VersionReply(kNames));
                                           printer.FailNextRead();
                                       },
                                       false, Expected::Prepared, kPortTransferFailed},
                      VersionReplyCase{"NoReply", [](auto&, auto&, auto&) {}, false,
                                       Expected::Prepared, kPortTransferFailed},
                      VersionReplyCase{"ReadPipeClosed",
                                       [](auto& test, auto& printer, auto& port) {
                                           printer.replies.push_back(VersionReply(kNames));
                                           // The reply is queued here too; the closed pipe alone
                                           // must keep it from being read.
                                           test.ClosePipe(port.readHandle);
                                       },
                                       false, Expected::Prepared, kPortNotOpen},
                      VersionReplyCase{"WrongMagic",
                                       [](auto&, auto& printer, auto&) {
                                           Bytes reply = VersionReply(kNames);
                                           // Spoils one byte of the magic and keeps the length.
                                           // The transfer is therefore good and the code stays
                                           // kPortOk, so a caller learns of the bad reply only
                                           // from the false result.
                                           reply[2] = 'd';
                                           printer.replies.push_back(reply);
                                       },
                                       false, Expected::AllZero, kPortOk}),
    named_rows::RowName{});

// ---- data frame ----

TEST_F(FrameTest, DataFrameCarriesTheSegmentCodeAndTheSegment) {
    Bytes segment0(800);
    Bytes segment9(1552);
    for (std::size_t i = 0; i < segment9.size(); ++i) {
        // The values run from 255 down to 5 here and from 1 to 253 in the other segment. Neither
        // pattern contains a zero or repeats every 256 bytes, so padding, a shift or a block sent
        // twice would show in the comparison.
        segment9[i] = static_cast<BYTE>(255 - i % 251);
        // The loop runs over the longer segment, so the shorter one needs this bound.
        if (i < segment0.size()) {
            segment0[i] = static_cast<BYTE>(i % 253 + 1);
        }
    }
    EXPECT_TRUE(SendDataFrame(port, 0x00, segment0.data(), 800));
    EXPECT_TRUE(SendDataFrame(port, 0x12, segment9.data(), 1552));
    // An assertion that ends the test, because the next lines index the frames; the two size
    // checks below protect the iterator arithmetic in the same way.
    ASSERT_EQ(printer.frames.size(), 2u);
    const Bytes& frame0 = printer.frames[0];
    const Bytes& frame9 = printer.frames[1];
    ASSERT_EQ(frame0.size(), 1312u);
    ASSERT_EQ(frame9.size(), 2064u);
    const auto header = [](const Bytes& frame) {
        return Bytes(frame.begin(), frame.begin() + kDataHeaderLength);
    };
    // Both expected headers are built with the same arguments but for the code, although the
    // segments are 800 and 1552 bytes long.
    EXPECT_EQ(header(frame0), header(DataFrameWithName(0x00, 0, "")));
    EXPECT_EQ(header(frame9), header(DataFrameWithName(0x12, 0, "")));
    EXPECT_EQ(Bytes(frame0.begin() + kDataHeaderLength, frame0.end()), segment0);
    EXPECT_EQ(Bytes(frame9.begin() + kDataHeaderLength, frame9.end()), segment9);
    // Header and segment leave in a single write: 512 + 800 = 1312 and 512 + 1552 = 2064.
    EXPECT_THAT(usb.LogLines("write"), ElementsAre("write PIPE00 0 1312", "write PIPE00 0 2064"));
}

TEST_F(FrameTest, ASegmentOfLengthZeroIsTheHeaderAlone) {
    // With length zero a null segment is accepted, and the frame is still sent.
    EXPECT_TRUE(SendDataFrame(port, 0x17, nullptr, 0));
    EXPECT_THAT(printer.frames, ElementsAre(DataFrameWithName(0x17, 0, "")));
}

TEST_F(FrameTest, ADataFrameLengthThatWouldWrapTheFrameIsRefusedUnsent) {
    const BYTE byte = 0;
    // The length is 0xFFFFFE00, the smallest that wraps: adding the 512 bytes of the header gives
    // 0 in 32 bits. The buffer holds one byte, so the refusal has to come before anything is
    // copied from it.
    EXPECT_FALSE(SendDataFrame(port, 0, &byte, 0xFFFFFFFFu - 511u));
    EXPECT_THAT(usb.LogLines("write"), IsEmpty());
}

// ---- status query ----

class StatusQueryTest : public FrameTest {
  protected:
    CStatusQuery query;
    // Values no reply carries, to show whether a failure touched the status.
    PrinterStatus status{.error = 9, .printing = 9, .menu = 9, .busy = 9};
};

TEST_F(StatusQueryTest, EwuCommandIsFourBytesInOneWrite) {
    EXPECT_TRUE(query.SendEwuCommand(port));
    EXPECT_THAT(printer.frames, ElementsAre(kEwuCommand));
    EXPECT_THAT(usb.LogLines("read"), IsEmpty()) << "no reply is read for it";
    EXPECT_EQ(query.errorCode, 0);
}

TEST_F(StatusQueryTest, QueryWritesTheRequestWaits50msThenReadsTheReply) {
    // Each pair is an offset in the reply and the value there. Busy is not among them, and as the
    // status starts at 9, the 0 expected below must come from the reply.
    printer.Answer(kStatusRequest, {StatusReply({{5, 3}, {16, 1}, {17, 1}})});
    EXPECT_TRUE(query.QueryStatus(port, status));
    EXPECT_THAT(printer.frames, ElementsAre(kStatusRequest));
    // Compares the whole log, so an extra transfer or a wait in another place fails the test as
    // well.
    EXPECT_THAT(usb.log, ElementsAre("write PIPE00 0 9", "sleep 50", "read PIPE01 0 19"));
    EXPECT_EQ(status.error, 3);
    EXPECT_EQ(status.printing, 1);
    EXPECT_EQ(status.menu, 1);
    EXPECT_EQ(status.busy, 0);
    EXPECT_EQ(query.errorCode, 0);
}

// The query needs both pipes and tests them before it writes, so that no request goes out whose
// reply could not be read. The EWU command has no reply and needs only the write pipe.
TEST_F(StatusQueryTest, WithTheReadPipeClosedQuerySendsNothingButEwuStillWrites) {
    ClosePipe(port.readHandle);
    EXPECT_FALSE(query.QueryStatus(port, status));
    EXPECT_EQ(query.errorCode, kQueryPipeNotOpen);
    EXPECT_THAT(printer.frames, IsEmpty());

    query.errorCode = 0;
    EXPECT_TRUE(query.SendEwuCommand(port));
    EXPECT_THAT(printer.frames, ElementsAre(kEwuCommand));
    EXPECT_EQ(status.busy, 9);
}

TEST_F(StatusQueryTest, WithTheWritePipeClosedTheQueryAttemptsNothing) {
    ClosePipe(port.writeHandle);
    // A marker value. A send tried through the port with this pipe closed would replace it with
    // kPortNotOpen, as the version request does.
    port.lastError = 42;
    EXPECT_FALSE(query.QueryStatus(port, status));
    EXPECT_EQ(query.errorCode, kQueryPipeNotOpen);
    EXPECT_EQ(port.lastError, 42) << "the pipes were tested, nothing was attempted";
    EXPECT_THAT(usb.log, IsEmpty());
}

struct QueryFailureCase {
    const char* name;
    std::function<void(ScriptedDevice&)> arrange;
    std::int32_t errorCode;
    // Tells whether the failure comes after the read was tried; a failed request must end the
    // query before it.
    bool replyRead;
};

class QueryFailureTest : public StatusQueryTest,
                         public ::testing::WithParamInterface<QueryFailureCase> {};

// The status is filled only from a reply that has arrived whole and carries the magic, so after a
// failure a caller still has the earlier values.
TEST_P(QueryFailureTest, FailsAndLeavesTheStatusAsItWas) {
    const QueryFailureCase& row = GetParam();
    row.arrange(printer);
    EXPECT_FALSE(query.QueryStatus(port, status));
    EXPECT_EQ(query.errorCode, row.errorCode);
    EXPECT_EQ(status.error, 9);
    EXPECT_EQ(status.printing, 9);
    EXPECT_EQ(status.menu, 9);
    EXPECT_EQ(status.busy, 9);
    EXPECT_EQ(usb.LogLines("read").size(), row.replyRead ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QueryFailureTest,
    ::testing::Values(QueryFailureCase{"RequestWriteFails",
                                       [](auto& printer) {
                                           // A good reply is waiting although the request fails,
                                           // so a query that went on regardless would succeed and
                                           // be noticed.
                                           printer.replies.push_back(ReadyReply());
                                           printer.FailNextWrite();
                                       },
                                       kQueryTransferFailed, false},
                      QueryFailureCase{"RequestWriteShort",
                                       [](auto& printer) {
                                           printer.replies.push_back(ReadyReply());
                                           // The request is 9 bytes long, so this is one byte
                                           // short.
                                           printer.ShortenNextWrite(8);
                                       },
                                       kQueryTransferFailed, false},
                      QueryFailureCase{"ReplyReadFails",
                                       [](auto& printer) {
                                           printer.replies.push_back(ReadyReply());
                                           printer.FailNextRead();
                                       },
                                       kQueryTransferFailed, true},
                      QueryFailureCase{"ReplyShort",
                                       [](auto& printer) {
                                           Bytes reply = ReadyReply();
                                           reply.pop_back();
                                           printer.replies.push_back(reply);
                                       },
                                       kQueryTransferFailed, true},
                      QueryFailureCase{"ReplyWithoutMagic",
                                       [](auto& printer) {
                                           Bytes reply = ReadyReply();
                                           // The reply keeps its 19 bytes, so the transfer passes
                                           // and only the check of the magic can refuse it. That
                                           // is why the code is kQueryBadReply and not
                                           // kQueryTransferFailed.
                                           reply[0] = 0xE5;
                                           printer.replies.push_back(reply);
                                       },
                                       kQueryBadReply, true}),
    named_rows::RowName{});

// The code is written on failure only, so it means something just after a false result. A caller
// that wants to read it after a success has to clear it first.
TEST_F(StatusQueryTest, FramesCopyTheConnectionCodeOnlyOnFailureAndNothingResetsIt) {
    BYTE buffer[3] = {1, 2, 3};
    query.errorCode = 77;
    EXPECT_TRUE(query.WriteFrame(port, buffer, 3));
    EXPECT_EQ(query.errorCode, 77);

    // Two bytes where three are asked for: a short read counts as a failed transfer.
    printer.replies.push_back({4, 5});
    EXPECT_FALSE(query.ReadFrame(port, buffer, 3));
    EXPECT_EQ(query.errorCode, kQueryTransferFailed);

    printer.replies.push_back({6, 7, 8});
    EXPECT_TRUE(query.ReadFrame(port, buffer, 3));
    EXPECT_THAT(buffer, ElementsAre(6, 7, 8));
    printer.Answer(kStatusRequest, {ReadyReply()});
    EXPECT_TRUE(query.QueryStatus(port, status));
    EXPECT_EQ(query.errorCode, kQueryTransferFailed) << "a success leaves the last failure's code";
}

}  // namespace
