#pragma once
// Sign-in pieces that handlers of other features use: who acts with which session, starting a
// session with its cookie, and the PIN lockouts around a PIN check or an owner's approval.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/http.h"
#include "server/staff.h"

namespace brimvex::server {

class Server;

inline constexpr const char* kSessionCookie = "brimvex_session";

// The identity the guard attached to a request: the member (with the session's PIN time) and the
// raw session token. Zero values when the route needed no session or the request has none.
struct reqAuth {
  Staff staff;
  std::string token;
};
reqAuth authFrom(const Request& r);

// Creates a session for the member and sets its cookie on w. Throws when the random source fails
// (no cookie is set then; the guard answers 500).
void startSession(Server& s, Response& w, const Request& r, int64_t staffID);
// The Set-Cookie value that clears the session cookie.
std::string clearedSessionCookie();

// "ip:" + the client's address, or "" for a client on this machine.
std::string ipKey(const Request& r);

// One PIN check under the lockout of the keys (empty keys are dropped). While any key is locked
// the answer is 429 "locked" with the format filled with the wait text and check is not called.
// check throws base::Error ErrWrongPIN for a wrong PIN: one failure is counted under every key and
// the error goes on. When check returns, the keys are forgotten and nullopt comes back.
std::optional<Response> pinChecked(Server& s, std::vector<std::string> keys, const std::function<void()>& check,
                                   const std::string& lockedFormat = "Nhập sai PIN quá nhiều lần, thử lại sau %s");

// An action that needs an owner's approval (code = an owner's PIN or an "RA-" code), under the
// lockout of the member who asks (key "owner:<id>"): 429 "locked" while locked, else op runs.
// An owner-PIN-required failure of op with a code given counts one failure; op's errors go on.
std::optional<Response> ownerApproved(Server& s, int64_t askerID, const std::string& code,
                                      const std::function<void()>& op);

}  // namespace brimvex::server
