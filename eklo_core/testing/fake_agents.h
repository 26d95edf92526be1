#pragma once
// Fake command-line agents for the tests of their clients, written as shell scripts the test puts
// where the client looks for its program (a variable or the PATH):
//
//     const QString codex = eklo::testing::write_program(dir.filePath("codex"), fake_agents::CODEX);
//     qputenv("FAKE_SCENARIO", "slow");
//
// CLAUDE and CODEX are the text agents of the translators and proofreaders: each records its
// arguments (NUL-separated), standard input, working folder, pid and the API key it saw beside
// itself, and answers as FAKE_SCENARIO says ("replies": the file "reply{n}.json" beside it for its
// n-th call, the whole result line for Claude, the answer file for Codex). The Claude fake leaves a
// helper process of its own running when it answers or hangs. codex_recognizer(answer) is the
// diagram recogniser's agent, which prints its answer.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace eklo::testing {

// Writes an executable script (owner read, write, execute) and returns its path.
inline QString write_program(const QString &path, const QByteArray &script) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size()) return {};
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

namespace fake_agents {

inline const char *const CLAUDE = R"SH(#!/bin/sh
d="$(dirname "$0")"
if [ "$1" = auth ]; then
  printf '%s' "${ANTHROPIC_API_KEY-unset}" > "$d/auth_env.txt"
  case "$FAKE_LOGIN" in
    out) echo '{"loggedIn": false}';;
    bad) echo 'Logged in';;
    fail) echo '{"loggedIn": true}'; exit 2;;
    hang) sleep 30 & echo $! > "$d/helper.txt"; echo $$ > "$d/pid.txt"; exec sleep 30;;
    *) echo '{"loggedIn": true}';;
  esac
  exit 0
fi
echo $$ > "$d/pid.txt"
: > "$d/args.bin"; for a in "$@"; do printf '%s\0' "$a" >> "$d/args.bin"; done
pwd > "$d/cwd.txt"
printf '%s' "${ANTHROPIC_API_KEY-unset}" > "$d/call_env.txt"
cat > "$d/stdin.txt"
echo x >> "$d/calls.txt"
case "$FAKE_SCENARIO" in
  slow) exec sleep 30;;
  stubborn) sleep 30 & echo $! > "$d/helper.txt"; trap '' TERM; while :; do sleep 0.1; done;;
  is_error) echo '{"type":"result","is_error":true,"result":"usage limit reached"}';;
  exit) echo 'boom' >&2; exit 3;;
  silent) exit 4;;
  blank) echo '{"type":"result","is_error":false,"structured_output":{"response":"  "}}';;
  noresult) echo '{"type":"assistant"}';;
  replies) cat "$d/reply$(wc -l < "$d/calls.txt" | tr -d ' ').json";;
  *) sleep 30 & echo $! > "$d/helper.txt"
     echo '{"type":"system","subtype":"init"}'
     echo '{"type":"result","is_error":false,"structured_output":{"response":"Відповідь"}}'
     echo '{"type":"assistant","note":"after the result"}';;
esac
)SH";

inline const char *const CODEX = R"SH(#!/bin/sh
d="$(dirname "$0")"
if [ "$1" = login ]; then
  [ -n "$FAKE_SIGNED_OUT" ] && { echo 'Not logged in' >&2; exit 1; }
  echo 'Logged in'; exit 0
fi
echo $$ > "$d/pid.txt"
: > "$d/args.bin"; for a in "$@"; do printf '%s\0' "$a" >> "$d/args.bin"; done
printf '%s' "${ANTHROPIC_API_KEY-unset}" > "$d/call_env.txt"
cat > "$d/stdin.txt"
echo x >> "$d/calls.txt"
out=""; prev=""
for a in "$@"; do [ "$prev" = --output-last-message ] && out="$a"; prev="$a"; done
case "$FAKE_SCENARIO" in
  slow) exec sleep 30;;
  exit) echo 'model refused' >&2; exit 5;;
  none) ;;
  bad) printf 'not json' > "$out";;
  list) printf '["x"]' > "$out";;
  replies) cp "$d/reply$(wc -l < "$d/calls.txt" | tr -d ' ').json" "$out";;
  blank) printf '{"response": " "}' > "$out";;
  *) cp "$(dirname "$out")/response.schema.json" "$d/schema_seen.json"
     printf '{"response": "Відповідь"}' > "$out";;
esac
)SH";

// The recogniser's Codex agent: signed in unless FAKE_SIGNED_OUT is set; the model "broken" fails
// (exit code 3), the model "hang" waits on a child of its own (pid and child pid beside it), every
// other model prints `answer`. Each call's arguments are written one per line to args.txt.
inline QByteArray codex_recognizer(const QByteArray &answer) {
    return "#!/bin/sh\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
           "if [ \"$1\" = login ]; then [ -n \"$FAKE_SIGNED_OUT\" ] && { echo 'Not logged in' >&2; exit 1; }; "
           "echo 'Logged in'; exit 0; fi\n"
           "if [ \"$3\" = broken ]; then echo 'model not available' >&2; exit 3; fi\n"
           "if [ \"$3\" = hang ]; then sleep 300 & echo $! > \"$(dirname \"$0\")/child\"; "
           "echo $$ > \"$(dirname \"$0\")/pid\"; wait; fi\n"
           "echo '" +
           answer + "'\n";
}

} // namespace fake_agents
} // namespace eklo::testing
