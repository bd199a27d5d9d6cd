/*
 * Runs pairs of linked ptys and records their names so that a later start can bring them back.
 * Create and Restore open a pair, store its descriptors and link it through Keep, then give it to
 * a relay loop through Add; Delete goes the other way through Take, Unstore and Close. m_pairs
 * owns the running pairs and m_relayOf finds the loop of each, while m_dormant holds recorded
 * pairs that did not open but still occupy their names and places. StartRelays must succeed before
 * a pair is added, since Add picks from m_relays by a remainder of its size.
 */
#include "platform/vspd/daemon/PairBus.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "core/RegularFile.h"
#include "core/StaleTemporaries.h"

#include "platform/vspd/common/PortName.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/OpenerScan.h"
#include "platform/vspd/daemon/PairStore.h"
#include "platform/vspd/vspdctl.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace vspd {
namespace {

// A name in the port directory that is not a link (a file, a folder) is in the way:
// the daemon replaces only links, which may be stale ones of a crashed run.
bool BlockedByFile(const std::string& path)
{
    // lstat looks at the link itself, so a link whose target is gone does not block, and neither
    // does a missing path.
    struct stat st
    {
    };
    return lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

// Enough that a busy port waits behind few others and the threads are scheduled apart
// on a loaded machine (docs/virtual-pairs.md has the figures); few, as each costs
// wake-ups of its own.
constexpr std::size_t MaxRelayThreads = 8;

} // namespace

PairBus::PairBus(BusPaths paths) : m_paths(std::move(paths)) {}

PairBus::~PairBus()
{
    CloseAll();
}

bool PairBus::StartRelays(std::string* error)
{
    // A pair's two ends share one thread, so its bytes keep their order and its state
    // needs no lock.
    const std::size_t count =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, MaxRelayThreads);
    // hardware_concurrency may return 0 when the number is unknown, which the clamp turns into 1
    // loop; 16 cores give 8. Loops started before a failure stay, so another call goes on from
    // there.
    while (m_relays.size() < count) {
        auto relay = std::make_unique<RelayLoop>();
        if (!relay->Start(error)) {
            return false;
        }
        m_relays.push_back(std::move(relay));
    }
    return true;
}

void PairBus::Restore(std::unique_ptr<DescriptorStore> store)
{
    m_store = std::move(store);
    // O_PATH is enough because the descriptor only serves as a step in a /proc path. A failure is
    // not reported here: Keep does so if it comes to need the folder.
    m_folder.Reset(open(m_paths.ptyFolder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::map<std::string, UniqueFd> kept;
    if (m_store) {
        kept = m_store->TakeKept();
    }
    // Only this daemon saves the record, and it holds the port directory's lock.
    if (const std::size_t stale = RemoveStaleTemporaries(m_paths.stateFile)) {
        LogLine("removed " + std::to_string(stale) + " temporary files of interrupted saves");
    }
    PairNames recorded;
    std::vector<std::string> skipped;
    std::string error;
    if (!LoadPairs(m_paths.stateFile, recorded, &skipped, &error)) {
        LogLine("cannot read the recorded pairs: " + error);
        KeepUnreadableRecord();
        return;
    }
    for (const auto& line : skipped) {
        LogLine("dropping a damaged line of " + m_paths.stateFile + ": " + line);
    }
    for (const auto& [port, peer] : recorded) {
        // The first record to name a port wins, even if its pair turned out dormant: after
        // COM1/COM2, a line COM2/COM3 is dropped because COM2 is taken.
        if (NameTaken(port) || NameTaken(peer)) {
            LogLine("dropping recorded pair " + port + "/" + peer + ": " +
                    (NameTaken(port) ? port : peer) + " belongs to an earlier recorded pair");
            continue;
        }
        if (m_pairs.size() + m_dormant.size() >= MaxPairs) {
            LogLine("dropping recorded pair " + port + "/" + peer + ": the bus holds " +
                    std::to_string(MaxPairs) + " pairs");
            continue;
        }
        auto pair = std::make_unique<VirtualPair>(port, peer);
        // Only a store hands back kept descriptors, so there is one when this adopts.
        if (pair->Adopt(m_paths.vcomDir, kept, &error)) {
            // The descriptors are put in the store again only if it does not keep what it handed
            // out. The links are made anew either way, since the way to the folder may lead
            // through another process now.
            if (Keep(*pair, !m_store->KeepsTaken(), &error)) {
                LogLine("took back pair " + port + "/" + peer + " as it was");
                Add(std::move(pair));
                continue;
            }
            // Undoes the adoption in full, so that the same object can be opened afresh below,
            // with new ptys.
            Unstore(*pair);
            pair->Close();
        }
        // The names are looked at before new ptys are opened and linked, so a file in the way
        // costs no more than the test.
        if (BlockedByFile(m_paths.vcomDir + "/" + port) ||
            BlockedByFile(m_paths.vcomDir + "/" + peer) || !pair->Open(m_paths.vcomDir, &error) ||
            !Keep(*pair, true, &error)) {
            LogLine("cannot restore pair " + port + "/" + peer + ": " +
                    (error.empty() ? "a file is in the way" : error));
            Unstore(*pair);
            pair->Close();
            // The dormant entry keeps the pair in later saves and its names reserved, until Delete
            // removes it or another start opens it.
            m_dormant.emplace_back(port, peer);
            continue;
        }
        LogLine("restored pair " + port + "/" + peer);
        Add(std::move(pair));
    }
    // What the store kept for pairs no longer recorded goes now.
    for (const auto& [name, fd] : kept) {
        m_store->Remove(name);
    }
    // Has to wait until the loop is done, because an entry is judged stale by whether a running
    // pair has its name. Entries of dormant pairs go as well.
    RemoveStaleEntries();
}

void PairBus::RemoveStaleEntries() const
{
    // Entries of pairs no daemon runs any more name pty numbers the kernel may have given
    // to other terminals since.
    DIR* folder = opendir(m_paths.ptyFolder.c_str());
    // Without a readable folder there is nothing to sweep, and the restore goes on.
    if (!folder) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.' && !Exists(entry->d_name)) {
            unlinkat(dirfd(folder), entry->d_name, 0);
        }
    }
    closedir(folder);
}

std::uint32_t PairBus::Create(const std::string& portName, const std::string& peerName,
                              std::string* message)
{
    // The checks up to the limit run before anything is opened, so a refused request has nothing
    // to undo.
    if (!IsValidPortName(portName) || !IsValidPortName(peerName)) {
        *message = "port names are 3 to 9 letters and digits";
        return VSPD_E_INVALID;
    }
    if (portName == peerName) {
        *message = "the two ends need different names";
        return VSPD_E_INVALID;
    }
    if (NameTaken(portName) || NameTaken(peerName)) {
        *message = "a port named " + (NameTaken(portName) ? portName : peerName) + " exists";
        return VSPD_E_EXISTS;
    }
    for (const auto& name : {portName, peerName}) {
        if (BlockedByFile(m_paths.vcomDir + "/" + name)) {
            *message = m_paths.vcomDir + "/" + name + " exists and is not a port link";
            return VSPD_E_EXISTS;
        }
    }
    // Dormant pairs count because the record holds them too: 250 running and 6 dormant pairs reach
    // the limit of 256.
    if (m_pairs.size() + m_dormant.size() >= MaxPairs) {
        *message = "the bus holds " + std::to_string(MaxPairs) + " pairs already";
        return VSPD_E_LIMIT;
    }
    auto pair = std::make_unique<VirtualPair>(portName, peerName);
    if (!pair->Open(m_paths.vcomDir, message) || !Keep(*pair, true, message)) {
        // Keep may have stored the descriptors before linking failed, and the store would
        // otherwise go on holding them.
        Unstore(*pair);
        return VSPD_E_FAILED;
    }
    Add(std::move(pair));
    // The port name alone is enough to find the pair again, as NameTaken lets no two pairs share a
    // name.
    m_unsaved.push_back(portName);
    return VSPD_OK;
}

bool PairBus::SaveCreated(std::string* message)
{
    if (m_unsaved.empty()) {
        return true;
    }
    // One save writes the whole bus, so the pairs waiting here succeed or fail together.
    const bool saved = SaveRecord(message);
    // The search has to succeed, as its iterator is used untested. Delete does its part by taking
    // a removed port off m_unsaved.
    for (const std::string& portName : m_unsaved) {
        const auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                                     [&](const auto& p) { return p->PortName() == portName; });
        if (saved) {
            LogLine("created pair " + (*it)->PortName() + "/" + (*it)->PeerName());
        } else {
            // The store is told first, since Take empties the slot that the iterator points to.
            Unstore(**it);
            (void)Take(static_cast<std::size_t>(it - m_pairs.begin())); // closes it
        }
    }
    m_unsaved.clear();
    return saved;
}

std::uint32_t PairBus::Delete(const std::string& portName, std::string* message)
{
    if (!IsValidPortName(portName)) {
        *message = "port names are 3 to 9 letters and digits";
        return VSPD_E_INVALID;
    }
    // A pair is found by its port end only; the name of its peer end gives VSPD_E_NOT_FOUND.
    // Dormant pairs have nothing open, so for them only the record changes.
    const auto dormant = std::find_if(m_dormant.begin(), m_dormant.end(),
                                      [&](const auto& p) { return p.first == portName; });
    if (dormant != m_dormant.end()) {
        // Copied because erase destroys the element, and a failed save has to put it back.
        const auto keep = *dormant;
        m_dormant.erase(dormant);
        if (!SaveRecord(message)) {
            m_dormant.push_back(keep);
            return VSPD_E_FAILED;
        }
        return VSPD_OK;
    }
    const auto it = std::find_if(m_pairs.begin(), m_pairs.end(),
                                 [&](const auto& p) { return p->PortName() == portName; });
    if (it == m_pairs.end()) {
        *message = "no pair with the port " + portName;
        return VSPD_E_NOT_FOUND;
    }
    // Only the port's end is tested, so a program on the peer's end does not prevent the deletion.
    // The keeper is left out because its copies of the descriptors would make the port look open.
    if (OpenedByOthers((*it)->PortSlavePath(), Keeper())) {
        *message = portName + " is open by an application";
        return VSPD_E_BUSY;
    }
    // SaveRecord writes what m_pairs holds, so the pair must leave the list before the save. It
    // stays open until the save has succeeded.
    std::unique_ptr<VirtualPair> removed = Take(static_cast<std::size_t>(it - m_pairs.begin()));
    if (!SaveRecord(message)) {
        // Keep the pair running rather than have it reappear at the next start.
        Add(std::move(removed));
        return VSPD_E_FAILED;
    }
    // The pair may have been created since the last SaveCreated, which must not look for it any
    // more.
    std::erase(m_unsaved, portName);
    Unstore(*removed);
    removed->Close();
    LogLine("deleted pair " + removed->PortName() + "/" + removed->PeerName());
    return VSPD_OK;
}

// Looks at running pairs only; NameTaken adds the dormant ones.
bool PairBus::Exists(const std::string& name) const
{
    for (const auto& pair : m_pairs) {
        if (pair->PortName() == name || pair->PeerName() == name) {
            return true;
        }
    }
    return false;
}

std::uint32_t PairBus::HandOver(const std::string& peerName, VirtualPair::Handover& handover,
                                std::string* message)
{
    VirtualPair* pair = WithPeer(peerName);
    if (!pair) {
        *message = "no pair with the peer end " + peerName;
        return VSPD_E_NOT_FOUND;
    }
    if (pair->Held()) {
        *message = peerName + " is held by a bridge already";
        return VSPD_E_BUSY;
    }
    RelayLoop& relay = *m_relayOf.at(pair);
    relay.Remove(*pair); // no relay thread touches the pair from here
    if (!pair->HandOver(handover, message)) {
        // A refused handover gives the pair back to the loop it came from, and relaying goes on.
        relay.Add(*pair, Keeper());
        return VSPD_E_BUSY;
    }
    // Whoever holds the master, exclusive mode must still end with the port's last close
    // and a change of its line still reach the notice: both need the daemon's own view of
    // the slave (its held descriptor, its keeper's copies, its close watch) and must not
    // depend on the bridge living.
    relay.AddHeld(*pair, Keeper());
    LogLine("pair " + pair->PortName() + "/" + peerName + ": held by the bridge on " + peerName);
    return VSPD_OK;
}

void PairBus::TakeBack(const std::string& peerName, std::string_view towardApplication,
                       std::string_view towardBridge)
{
    VirtualPair* pair = WithPeer(peerName);
    // A pair that is not held is already relayed by its loop, so a repeated call changes nothing.
    if (pair && pair->Held()) {
        RelayLoop& relay = *m_relayOf.at(pair);
        relay.Remove(*pair); // its watch, while the pair changes hands
        pair->TakeBack(towardApplication, towardBridge);
        relay.Add(*pair, Keeper());
        LogLine("pair " + pair->PortName() + "/" + peerName + ": taken back from the bridge (" +
                std::to_string(towardApplication.size()) + " bytes given back)");
    }
}

std::string PairBus::PeerOf(const std::string& portName) const
{
    for (const auto& pair : m_pairs) {
        if (pair->PortName() == portName) {
            return pair->PeerName();
        }
    }
    return {};
}

VirtualPair* PairBus::WithPeer(const std::string& peerName) const
{
    // The pointer is borrowed from m_pairs and must not be used once the pair has been taken out
    // and closed.
    for (const auto& pair : m_pairs) {
        if (pair->PeerName() == peerName) {
            return pair.get();
        }
    }
    return nullptr;
}

std::vector<std::string> PairBus::Names() const
{
    std::vector<std::string> names;
    for (const auto& pair : m_pairs) {
        names.push_back(pair->PortName());
        names.push_back(pair->PeerName());
    }
    return names;
}

void PairBus::CloseAll()
{
    // The loss descriptor is unwatched before the store is cleared, while LossFd() still gives the
    // one that was watched.
    if (m_store) {
        if (m_control && m_store->LossFd() >= 0) {
            m_control->Unwatch(m_store->LossFd());
        }
        m_store->Clear();
    }
    // The loops let go of the pairs before any is closed, since a relay thread could otherwise use
    // a closed descriptor or one whose number was given out again.
    for (auto& relay : m_relays) {
        relay->RemoveAll();
    }
    m_relayOf.clear();
    for (auto& pair : m_pairs) {
        pair->Close();
    }
    m_pairs.clear();
}

void PairBus::Add(std::unique_ptr<VirtualPair> pair)
{
    // With 4 loops, six pairs go to loops 0, 1, 2, 3, 0 and 1. The counter only rises, so
    // deletions do not move the remaining pairs.
    RelayLoop& relay = *m_relays[m_nextRelay++ % m_relays.size()];
    relay.Add(*pair, Keeper());
    // The key is the pair's own address, which stays the same when m_pairs grows or shifts,
    // because the vector holds pointers.
    m_relayOf.emplace(pair.get(), &relay);
    m_pairs.push_back(std::move(pair));
}

pid_t PairBus::Keeper() const
{
    // 0 stands for no keeper, as OpenedByOthers expects.
    return m_store ? m_store->Keeper() : 0;
}

bool PairBus::Keep(VirtualPair& pair, bool put, std::string* error)
{
    if (m_store && put) {
        // Storing comes before linking, so that links leading through the store's keeper do not
        // name it before it was sent the pair.
        pair.ForEachDescriptor([this](const std::string& name, int fd) { m_store->Put(name, fd); });
    }
    std::string way = m_store ? m_store->FolderWay() : std::string();
    if (way.empty()) {
        if (!m_folder.Valid()) {
            return Fail(error, m_paths.ptyFolder + ": cannot be opened");
        }
        // For process 812 with the folder on descriptor 9 this gives /proc/812/fd/9. Such links
        // lead somewhere only while this daemon runs with m_folder open.
        way = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(m_folder.Get());
    }
    return pair.Link(m_paths.ptyFolder, way, error);
}

void PairBus::WatchStore(PollLoop& loop)
{
    m_control = &loop;
    // A store without a loss descriptor is not watched. StoreLost calls this again after a
    // renewal, when the descriptor may be a new one.
    if (m_store && m_store->LossFd() >= 0) {
        loop.Watch(m_store->LossFd(), POLLIN, [this](short) { StoreLost(); });
    }
}

void PairBus::StoreLost()
{
    // Must come before Renew, which may replace the descriptor that LossFd() returns and leave the
    // old one in the loop.
    m_control->Unwatch(m_store->LossFd());
    // The callback stores and links every running pair again, those held by a bridge included. A
    // pair that fails is logged and does not stop the others.
    const bool renewed = m_store->Renew([this] {
        for (const auto& pair : m_pairs) {
            std::string error;
            if (!Keep(*pair, true, &error)) {
                LogLine("pair " + pair->PortName() + "/" + pair->PeerName() + ": " + error);
            }
        }
    });
    // The loops were given the old keeper's pid when their pairs were added, so they have to be
    // told of the new one.
    if (renewed) {
        KeeperChanged();
    }
    WatchStore(*m_control);
}

void PairBus::KeeperChanged()
{
    for (auto& relay : m_relays) {
        relay->SetKeeper(Keeper());
    }
}

void PairBus::Unstore(const VirtualPair& pair)
{
    if (m_store) {
        pair.ForEachDescriptor([this](const std::string& name, int) { m_store->Remove(name); });
    }
}

std::unique_ptr<VirtualPair> PairBus::Take(std::size_t index)
{
    // The later pairs are shifted down rather than the last one moved into the gap, which keeps
    // the oldest-first order that Names() gives.
    std::unique_ptr<VirtualPair> pair = std::move(m_pairs[index]);
    m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(index));
    // One step drops the map entry and yields the loop, which then lets go of the pair; the caller
    // may close it or pass it to Add again. The pair must have been added before.
    m_relayOf.extract(pair.get()).mapped()->Remove(*pair);
    return pair;
}

void PairBus::KeepUnreadableRecord() const
{
    // A regular file would be replaced by the next save; keep what it holds aside.
    std::string error;
    if (!MissingOrRegularFile(m_paths.stateFile, &error)) {
        return; // never replaced: saves fail and say why
    }
    const std::string aside = m_paths.stateFile + ".unreadable";
    // rename replaces an earlier file of that name, so only the latest unreadable record is kept.
    if (rename(m_paths.stateFile.c_str(), aside.c_str()) == 0) {
        LogLine("kept the unreadable record as " + aside);
    }
}

bool PairBus::NameTaken(const std::string& name) const
{
    if (Exists(name)) {
        return true;
    }
    return std::any_of(m_dormant.begin(), m_dormant.end(),
                       [&](const auto& p) { return p.first == name || p.second == name; });
}

bool PairBus::SaveRecord(std::string* message) const
{
    // The list is built anew for each save and includes pairs still waiting for SaveCreated, so a
    // save made by Delete records those too.
    PairNames names(m_dormant.begin(), m_dormant.end());
    for (const auto& pair : m_pairs) {
        names.emplace_back(pair->PortName(), pair->PeerName());
    }
    std::string error;
    // SavePairs is not tried when the state directory cannot be had, and the message then gives
    // the directory's error.
    if (!EnsureOwnDirectory(m_paths.stateDir, &error) ||
        !SavePairs(m_paths.stateFile, names, &error)) {
        *message = "cannot record the pairs: " + error;
        LogLine(*message);
        return false;
    }
    return true;
}

} // namespace vspd
