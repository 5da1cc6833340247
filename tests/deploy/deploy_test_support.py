"""What the deploy tests share: their checks and their verdict, the end of the programs that
a test started, Ansible's environment kept inside a test's own directory, the collection built
and installed there, and the names of the run endings."""

import glob
import os
import re
import signal
import subprocess
import sys

failures = []


def check(condition, what):
    """Notes a check that failed, and goes on: one run reports every failed check."""
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def verdict():
    """The test's exit status: 1 when any check failed, else 0."""
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("every check passed")
    return 0


def stop_processes(processes, timeout=10):
    """Asks each process that still runs to stop, then waits for each; one that does not stop
    in time is killed, so that a test leaves nothing behind."""
    for process in processes:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
    for process in processes:
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def ansible_environment(scratch, forks=4):
    """The environment of Ansible's programs for a test: everything they write (home,
    configuration, temporary and cache directories, collections) inside scratch, and nothing
    of the caller's ANSIBLE_ settings."""
    home = os.path.join(scratch, "home")
    ansible = os.path.join(scratch, "ansible")
    for directory in (home, ansible):
        os.makedirs(directory, exist_ok=True)
    config = os.path.join(scratch, "ansible.cfg")
    open(config, "w").close()
    environment = {name: value for name, value in os.environ.items()
                   if not name.startswith("ANSIBLE_")}
    environment.update({
        "HOME": home,
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "ANSIBLE_CONFIG": config,
        "ANSIBLE_HOME": ansible,
        "ANSIBLE_LOCAL_TEMP": os.path.join(ansible, "tmp"),
        "ANSIBLE_REMOTE_TEMP": os.path.join(ansible, "remote-tmp"),
        "ANSIBLE_PERSISTENT_CONTROL_PATH_DIR": os.path.join(ansible, "pc"),
        "ANSIBLE_SSH_CONTROL_PATH_DIR": os.path.join(ansible, "cp"),
        "ANSIBLE_GALAXY_CACHE_DIR": os.path.join(ansible, "galaxy"),
        "ANSIBLE_COLLECTIONS_PATH": os.path.join(scratch, "collections"),
        "ANSIBLE_STDOUT_CALLBACK": "oneline",
        "ANSIBLE_FORKS": str(forks),
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_RETRY_FILES_ENABLED": "0",
        "ANSIBLE_DEPRECATION_WARNINGS": "0",
        "ANSIBLE_LOCALHOST_WARNING": "0",
    })
    return environment


COLLECTION = ("korvandell", "hlr7300")


def install_collection(source, scratch, environment):
    """Builds the collection from its source with ansible-galaxy and installs the tarball into
    the collections path of environment, as a user would; returns the installed directory."""
    def galaxy(*arguments):
        command = ["ansible-galaxy", "collection"] + list(arguments)
        run = subprocess.run(command, env=environment, capture_output=True, text=True,
                             timeout=300)
        if run.returncode != 0:
            raise SystemExit("%s: %s%s" % (" ".join(command), run.stdout, run.stderr))

    galaxy("build", "--output-path", scratch, source)
    tarballs = glob.glob(os.path.join(scratch, "%s-%s-*.tar.gz" % COLLECTION))
    if len(tarballs) != 1:
        raise SystemExit("ansible-galaxy built %s" % tarballs)
    galaxy("install", "-p", environment["ANSIBLE_COLLECTIONS_PATH"], tarballs[0])
    return os.path.join(environment["ANSIBLE_COLLECTIONS_PATH"], "ansible_collections",
                        *COLLECTION)


def run_endings(source_root):
    """The outcome names of the table of run endings, as the console programs spell them."""
    with open(os.path.join(source_root, "update", "run_endings.h")) as header:
        names = re.findall(r'\{\s*RunEnding::\w+\s*,\s*"([a-z-]+)"', header.read())
    if len(names) < 10:
        raise SystemExit("the table of run endings was not read: %s" % names)
    return set(names)
