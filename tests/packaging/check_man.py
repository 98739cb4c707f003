#!/usr/bin/env python3
"""The man pages render without a single groff warning and document what the programs' own
help lists: every command, option, exit status and environment variable."""
import os
import re
import subprocess
import sys

cli, gui, man_dir = sys.argv[1:4]
failures = []


def fail(message):
    failures.append(message)


def run(*args):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{' '.join(args)} exited with {r.returncode}: {r.stderr}")
    return r.stdout


def roff_text(page):
    with open(os.path.join(man_dir, page), encoding="utf-8") as f:
        return f.read().replace("\\-", "-")


def section(text, heading, level=".SH"):
    """The source between `level heading` and the next heading of that level or above."""
    stops = r"^\.SH\b" if level == ".SH" else r"^\.S[HS]\b"
    m = re.search(rf"^{re.escape(level)} {re.escape(heading)}\s*$", text, re.M)
    if not m:
        return None
    rest = text[m.end():]
    end = re.search(stops, rest, re.M)
    return rest[: end.start()] if end else rest


def options(help_text):
    return set(re.findall(r"(?:^|(?<=[\s\[(|]))(--?[a-z][a-z-]*)", help_text, re.M))


def mentions(text, option):
    return re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", text) is not None


# 1. groff's warnings (man --warnings) on both pages, at a usual terminal width.
env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
for page in ("quillgate.1", "quillgate-cli.1"):
    r = subprocess.run(["man", "--warnings", "-l", os.path.join(man_dir, page)],
                       capture_output=True, text=True, env=env)
    if r.returncode != 0 or r.stderr.strip():
        fail(f"{page}: man --warnings: rc {r.returncode}\n{r.stderr}")

# 2. quillgate-cli(1) against `quillgate-cli --help` and each `COMMAND --help`.
page = roff_text("quillgate-cli.1")
usage = run(cli, "--help")
commands = re.findall(r"^  ([a-z][a-z-]*)", usage.split("Commands:\n", 1)[1].split("\n\n", 1)[0], re.M)
if len(commands) < 10:
    fail(f"only {len(commands)} commands found in --help; has its layout changed?")
command_section = section(page, "COMMANDS") or ""
documented = re.findall(r"^\.SS (\S+)", command_section, re.M)
for name in sorted(set(documented) - set(commands)):
    fail(f"quillgate-cli.1 documents a command the program does not have: {name}")
for name in commands:
    block = section(command_section, name, ".SS")
    if block is None:
        fail(f"quillgate-cli.1 has no block for the command {name}")
        continue
    for opt in sorted(options(run(cli, name, "--help"))):
        if not mentions(block, opt):
            fail(f"quillgate-cli.1: {name} does not mention {opt}")

usage_line = usage.split("\n", 1)[0]
global_options = section(page, "OPTIONS") or ""
for opt in sorted(options(usage_line) | {"--help"}):
    if not mentions(global_options, opt):
        fail(f"quillgate-cli.1: OPTIONS does not mention {opt}")

status_line = re.search(r"^Exit status:(.*)$", usage, re.M)
exit_section = section(page, "EXIT STATUS") or ""
for code in re.findall(r"\b(\d+) ", status_line.group(1) if status_line else ""):
    if not re.search(rf"^\.B {code}$", exit_section, re.M):
        fail(f"quillgate-cli.1: EXIT STATUS does not list {code}")
environment = section(page, "ENVIRONMENT") or ""
for var in set(re.findall(r"\b[A-Z][A-Z0-9]*_[A-Z0-9_]+\b", usage)):
    if not mentions(environment, var):
        fail(f"quillgate-cli.1: ENVIRONMENT does not mention {var}")

# 3. quillgate(1) against `quillgate --help`.
gui_page = roff_text("quillgate.1")
gui_options = section(gui_page, "OPTIONS") or ""
for opt in sorted(options(run(gui, "--help"))):
    if not mentions(gui_options, opt):
        fail(f"quillgate.1: OPTIONS does not mention {opt}")

for f in failures:
    print("FAIL:", f)
print(f"{len(commands)} commands checked; {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
