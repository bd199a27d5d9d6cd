#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The direct path's hand-over between a bridge and vspbusd, on the control socket
// (ControlProtocol.h), the one description of its messages:
//
//   bridge -> daemon  "take <peer end>\n"  (CON5: the end the bridge opened)
//   daemon -> bridge  "ok <n> <m>\n" with the application end's pty master attached
//                     (SCM_RIGHTS), then n bytes that were on their way to the bridge and
//                     m that were on their way to the application;
//                     or "err <code> <message>\n" (a refusal) and the end of the connection
//   bridge -> daemon  "back <a> <b>\n", then a bytes the bridge could not yet write to the
//                     application and b it read from it but could not send (a clean end)
//
// The connection stays open while the bridge relays the master: its end, however the
// bridge ends, gives the pair back to the daemon's relay. n, m, a and b are decimal counts.
namespace vspd {

// A bridge gives back at most its two rings and what it was handed.
inline constexpr std::size_t MaxGivenBack = 512 * 1024;
inline constexpr std::size_t MaxBackMessage = MaxGivenBack + 64;

[[nodiscard]] std::string TakeRequest(std::string_view peerEnd);
// The peer end a request names, from its words (SplitWords); false when it is no "take".
// The name's own rules are the daemon's to check.
[[nodiscard]] bool ParseTake(const std::vector<std::string_view>& words, std::string_view& peerEnd);

// The answer's line of a hand-over; the bytes follow it, toward the bridge first.
[[nodiscard]] std::string HandOverLine(std::size_t towardBridge, std::size_t towardApplication);

struct HandOverAnswer
{
    std::uint32_t code = 0; // of enum vspd_error; 0 for a hand-over
    std::string message;    // a refusal's
    std::size_t towardBridge = 0;
    std::size_t towardApplication = 0;
};

// The daemon's answer line (with its newline): a hand-over's counts or a refusal; false
// when it is neither.
[[nodiscard]] bool ParseHandOver(std::string_view line, HandOverAnswer& answer);

// The whole message of a clean end, its bytes included.
[[nodiscard]] std::string BackMessage(std::string_view towardApplication,
                                      std::string_view towardBridge);

struct GivenBack
{
    std::string_view towardApplication;
    std::string_view towardBridge;
};

// The whole of what a bridge sent on its hold: false for anything but one "back" message
// with exactly its bytes, neither count above MaxGivenBack.
[[nodiscard]] bool ParseBack(std::string_view message, GivenBack& given);

} // namespace vspd
