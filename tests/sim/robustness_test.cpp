/*
 * Checks that the simulator keeps answering when clients misbehave or the system fails it. Idle
 * TCP connections must not delay a request, and a second simulator on the same port must fail to
 * start. A state folder that cannot be written must turn a receipt into a memory fault that leaves
 * no trace, and the simulator must go on normally once the folder is restored.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim_client.h"

namespace simtest {
namespace {

const std::string kStatusQuery = "<printerCommand><queryPrinterStatus operator=\"01\"/></printerCommand>";

// A client that connects and then says nothing.
class IdleConnection {
public:
    // Opens a TCP socket and connects to the loopback port; fConnected records only whether
    // connect succeeded.
    explicit IdleConnection(int aPort) : fSocket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(aPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fConnected = connect(fSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closing the socket is what lets the server see the client leave when the vector of
    // connections is destroyed.
    ~IdleConnection() { close(fSocket); }
    // Not copyable, since two copies would close the same descriptor.
    IdleConnection(const IdleConnection&) = delete;
    IdleConnection& operator=(const IdleConnection&) = delete;

    bool Connected() const { return fConnected; }

private:
    int fSocket;
    bool fConnected = false;
};

using RobustnessTest = SimulatorTest;

TEST_F(RobustnessTest, IdleConnectionsNeverHoldBackARequest) {
    // Two rounds of idle connections; each round's vector closes its sockets on leaving scope.
    for (const int idle : {8, 30}) {
        std::vector<std::unique_ptr<IdleConnection>> connections;
        for (int i = 0; i < idle; ++i) {
            connections.push_back(std::make_unique<IdleConnection>(fSim->Port()));
            ASSERT_TRUE(connections.back()->Connected());
        }
        const auto start = std::chrono::steady_clock::now();
        const FpAnswer answer = Post(kStatusQuery);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(answer.success) << idle << " idle connections";
        // The one-second bound shows the request was not queued behind the silent clients.
        EXPECT_LT(elapsed, std::chrono::seconds(1)) << idle << " idle connections";
    }
}

TEST_F(RobustnessTest, SecondEmulatorOnABusyPortIsRefused) {
    fpmate::SimulatorOptions options;
    options.port = fSim->Port();
    options.serial = "99XYZ000001";
    fpmate::Simulator second(options);
    try {
        // Start must throw SimError carrying the system's "Address already in use" text.
        second.Start();
        FAIL() << "a second emulator started on a busy port";
    } catch (const fpmate::SimError& error) {
        EXPECT_NE(std::string(error.what()).find("Address already in use"), std::string::npos) << error.what();
    }
    // The port stays the first printer's alone.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(DirectIoData("3217", "01"), "01123456EY99");
}

TEST_F(RobustnessTest, StateThatCannotBeSavedIsAnsweredAsAFault) {
    ASSERT_TRUE(Post(SaleReceipt()).success);
    // Writes fail for real, also for root: the state folder becomes a regular file.
    const std::filesystem::path folder = fStateDir;
    const std::filesystem::path moved = fStateDir + ".moved";
    std::filesystem::rename(folder, moved);
    { std::ofstream blocker(folder); }

    const FpAnswer refused = Post(SaleReceipt());
    EXPECT_FALSE(refused.success);
    // A save that fails turns the receipt into status 3 with code MEMORY_ERROR.
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.code, "MEMORY_ERROR");
    // The refused receipt left nothing behind, and a question is still answered.
    EXPECT_EQ(fSim->Totals().dayCommercialDocuments, 1);
    EXPECT_TRUE(Post(kStatusQuery).success);

    std::filesystem::remove(folder);
    std::filesystem::rename(moved, folder);
    // The failed save left no temporary state file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "state.xml.tmp"));
    // The next receipt takes number 2, so the refused one consumed no number.
    EXPECT_EQ(Post(SaleReceipt()).Info("fiscalReceiptNumber"), "2");
    // Reloading from the folder shows both accepted receipts were saved.
    Restart(DefaultOptions());
    const fpmate::SimulatorTotals totals = fSim->Totals();
    EXPECT_EQ(totals.dayCommercialDocuments, 2);
    EXPECT_EQ(totals.lastDocumentNumber, 2);
}

}  // namespace
}  // namespace simtest
