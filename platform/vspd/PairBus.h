#pragma once

#include "core/PollLoop.h"
#include "platform/vspd/BusPaths.h"
#include "platform/vspd/CloseWatch.h"
#include "platform/vspd/DescriptorStore.h"
#include "platform/vspd/VirtualPair.h"

#include <cstdint>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace vspd {

// The pairs of one port directory, kept in step with their record in the state
// directory.
class PairBus : public PollSource
{
public:
    static constexpr std::size_t MaxPairs = 256;

    explicit PairBus(BusPaths paths);
    ~PairBus() override;
    PairBus(const PairBus&) = delete;
    PairBus& operator=(const PairBus&) = delete;

    // Brings back the recorded pairs. A pair that cannot be opened again is logged and
    // stays recorded, so a passing problem does not forget it; damaged lines and pairs
    // whose names an earlier line took are logged and left out of the next save.
    // store (may be null) keeps the ptys across a crash; the pairs it kept are taken back
    // as they were, so applications that have a port open keep it.
    void Restore(std::unique_ptr<DescriptorStore> store);

    // Each returns 0 (VSPD_OK) or a code of enum vspd_error with *message filled.
    std::uint32_t Create(const std::string& portName, const std::string& peerName,
                         std::string* message);
    std::uint32_t Delete(const std::string& portName, std::string* message);
    [[nodiscard]] bool Exists(const std::string& name) const;

    // Both ends of every pair, oldest pair first.
    [[nodiscard]] std::vector<std::string> Names() const;

    // Closes every pair (links removed, the store emptied); the record stays for the next
    // start.
    void CloseAll();

    // Poll integration: the close watch, then two entries per pair, in pair order.
    [[nodiscard]] std::size_t PollCount() const override { return 1 + m_pairs.size() * 2; }
    void PreparePoll(pollfd* fds, std::int64_t nowMs) const override;
    void HandlePoll(const pollfd* fds, std::int64_t nowMs) override;
    // Milliseconds until a resting side of a pair wants polling again, -1 when none rests.
    [[nodiscard]] int TimeoutMs(std::int64_t nowMs) const override;

private:
    [[nodiscard]] bool NameTaken(const std::string& name) const;
    [[nodiscard]] bool SaveRecord(std::string* message) const;
    void KeepUnreadableRecord() const;

    void Add(std::unique_ptr<VirtualPair> pair);
    [[nodiscard]] pid_t Keeper() const;
    void Store(const VirtualPair& pair);
    void Unstore(const VirtualPair& pair);
    [[nodiscard]] std::unique_ptr<VirtualPair> Take(std::size_t index);

    BusPaths m_paths;
    CloseWatch m_closeWatch;
    std::unique_ptr<DescriptorStore> m_store;
    std::vector<std::unique_ptr<VirtualPair>> m_pairs;
    // Recorded pairs that could not be opened at the last restore; kept in the record.
    std::vector<std::pair<std::string, std::string>> m_dormant;
};

} // namespace vspd
