#pragma once

#include "platform/vspd/common/BusPaths.h"
#include "platform/vspd/daemon/DescriptorStore.h"
#include "platform/vspd/daemon/RelayLoop.h"
#include "platform/vspd/daemon/VirtualPair.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vspd {

// The pairs of one port directory, kept in step with their record in the state
// directory. The bus lives on the control thread; its pairs relay on a few relay threads
// (RelayLoop), each pair on one of them, dealt round-robin.
class PairBus
{
public:
    static constexpr std::size_t MaxPairs = 256;

    explicit PairBus(BusPaths paths);
    ~PairBus();

    // Starts the relay threads, min(8, cores); before any pair is restored or created.
    [[nodiscard]] bool StartRelays(std::string* error = nullptr);
    PairBus(const PairBus&) = delete;
    PairBus& operator=(const PairBus&) = delete;

    // Brings back the recorded pairs. A pair that cannot be opened again is logged and
    // stays recorded, so a passing problem does not forget it; damaged lines and pairs
    // whose names an earlier line took are logged and left out of the next save.
    // store (may be null) keeps the ptys across a crash; the pairs it kept are taken back
    // as they were, so applications that have a port open keep it.
    void Restore(std::unique_ptr<DescriptorStore> store);
    // Has loop tell when the store's keeper is lost (the holder died): a new one then
    // keeps every pair and the links name it.
    void WatchStore(PollLoop& loop);
    // The store's keeper changed or an earlier one let go: exclusive modes it kept from
    // being released are looked at again.
    void KeeperChanged();

    // Each returns 0 (VSPD_OK) or a code of enum vspd_error with *message filled.
    // A created pair relays at once but is recorded by the next SaveCreated, so a burst of
    // creates costs one save.
    std::uint32_t Create(const std::string& portName, const std::string& peerName,
                         std::string* message);
    // Records the pairs created since the last call. When the record cannot be saved,
    // they are closed again (a pair that would not come back is not made) and false
    // returned with *message filled.
    [[nodiscard]] bool SaveCreated(std::string* message);
    std::uint32_t Delete(const std::string& portName, std::string* message);
    [[nodiscard]] bool Exists(const std::string& name) const;

    // The direct path of the bridge on peerName's end (VirtualPair::HandOver): 0 with
    // handover filled, or a code of enum vspd_error with *message. TakeBack does nothing
    // when the pair is gone.
    std::uint32_t HandOver(const std::string& peerName, VirtualPair::Handover& handover,
                           std::string* message);
    void TakeBack(const std::string& peerName, std::string_view towardApplication,
                  std::string_view towardBridge);
    // The other end of portName's pair, empty when there is none.
    [[nodiscard]] std::string PeerOf(const std::string& portName) const;

    // Both ends of every pair, oldest pair first.
    [[nodiscard]] std::vector<std::string> Names() const;

    // Closes every pair (links removed, the store emptied); the record stays for the next
    // start.
    void CloseAll();

private:
    [[nodiscard]] VirtualPair* WithPeer(const std::string& peerName) const;
    [[nodiscard]] bool NameTaken(const std::string& name) const;
    [[nodiscard]] bool SaveRecord(std::string* message) const;
    void KeepUnreadableRecord() const;

    void Add(std::unique_ptr<VirtualPair> pair);
    [[nodiscard]] pid_t Keeper() const;
    // Puts the pair's descriptors in the store (unless put is false: it has them) and
    // points its links at the store's copies, or at ours where it offers none.
    [[nodiscard]] bool Keep(VirtualPair& pair, bool put, std::string* error);
    void StoreLost();
    void RemoveStaleEntries() const;
    void Unstore(const VirtualPair& pair);
    [[nodiscard]] std::unique_ptr<VirtualPair> Take(std::size_t index);

    BusPaths m_paths;
    std::vector<std::unique_ptr<RelayLoop>> m_relays;
    std::size_t m_nextRelay = 0;
    std::unordered_map<const VirtualPair*, RelayLoop*> m_relayOf;
    std::unique_ptr<DescriptorStore> m_store;
    PollLoop* m_control = nullptr; // the control thread's loop, watching the store
    UniqueFd m_folder;             // the pty folder, the links' way where no holder runs
    std::vector<std::unique_ptr<VirtualPair>> m_pairs;
    // Recorded pairs that could not be opened at the last restore; kept in the record.
    std::vector<std::pair<std::string, std::string>> m_dormant;
    // Port names of the pairs created since the last SaveCreated.
    std::vector<std::string> m_unsaved;
};

} // namespace vspd
