// The page's sign-in commands. Each body is called by the dispatcher on the
// GTK thread: vorlu_signin_state replies in the call; the four others start
// a task on the runtime (their blocking work runs on its blocking pool) and
// return at once.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

void signin_state_body(fw::Invoke invoke);
void signin_mint_body(fw::Invoke invoke);
void signin_share_body(fw::Invoke invoke);
void signin_forget_body(fw::Invoke invoke);
void signin_forget_here_body(fw::Invoke invoke);

}  // namespace vorlu::shell
