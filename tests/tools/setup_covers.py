#!/usr/bin/python3
"""Checks that scripts/setup installs what the tests, benchmarks and tools start: every Python module they import
(in .py files and in scripts inside C++ sources) and every program they run must come from a package that
scripts/setup lists, from one that such a package depends on, or from one every Debian has. A fresh machine
that ran scripts/setup has nothing else.

Run from the source tree's root; prints the faults and exits 1 when there are any."""
import os
import re
import shutil
import subprocess
import sys

ROOTS = ('tests', 'bench', 'tools', 'scripts')
SKIP_DIRS = {'node_modules', '__pycache__', 'data'}

IMPORT = re.compile(r'(?:^[ \t]*|")(?:import ([A-Za-z_]\w*(?:[ \t]*,[ \t]*[A-Za-z_]\w*)*)|from ([A-Za-z_]\w*) import)', re.M)
PROGRAMS = [
    # C++: QProcess and the tests' own run helpers, the program named first.
    re.compile(r'\b(?:start|execute|startDetached|run|findExecutable)\(\s*(?:QStringLiteral\()?"([A-Za-z0-9_.+-]+)"'),
    # Python: subprocess with an argument list, shutil.which.
    re.compile(r'subprocess\.(?:run|call|check_call|check_output|Popen)\(\s*\[\s*["\']([A-Za-z0-9_.+-]+)["\']'),
    re.compile(r'shutil\.which\(\s*["\']([A-Za-z0-9_.+-]+)["\']'),
    # CMake.
    re.compile(r'find_program\(\s*\w+\s+([A-Za-z0-9_.+-]+)\s*\)'),
]


def sources():
    for root in ROOTS:
        for dirpath, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIP_DIRS]
            for name in files:
                if name.endswith(('.py', '.cpp', '.h', '.sh', '.txt')) or '.' not in name:
                    path = os.path.join(dirpath, name)
                    try:
                        yield path, open(path, encoding='utf-8', errors='replace').read()
                    except OSError:
                        continue


def setup_packages():
    text = open('scripts/setup', encoding='utf-8').read()
    block = re.search(r'packages=\((.*?)\n\)', text, re.S)
    if not block:
        sys.exit('scripts/setup: no packages=( ... ) list')
    words = re.sub(r'#[^\n]*', ' ', block.group(1)).split()
    return set(words)


def installed_closure(listed):
    """The listed packages and everything they depend on, as installed here."""
    out = subprocess.run(['dpkg-query', '-W', '-f=${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n'],
                         capture_output=True, text=True, check=True).stdout
    depends, providers = {}, {}
    for line in out.splitlines():
        name, deps, provides = (line.split('\t') + ['', ''])[:3]
        depends[name] = [alt for dep in deps.split(',') if dep.strip()
                         for alt in (a.strip().split(' ')[0].split(':')[0] for a in dep.split('|'))]
        for p in provides.split(','):
            if p.strip():
                providers.setdefault(p.strip().split(' ')[0], []).append(name)
    seen, todo = set(), list(listed)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        todo.extend(depends.get(p, []))
        todo.extend(providers.get(p, []))
    return seen


def owners(paths):
    """The Debian package of each file (by its own path, its real path or its path before /usr was merged)."""
    candidates = {}
    for path in paths:
        real = os.path.realpath(path)
        candidates[path] = [path, real, '/' + os.path.relpath(real, '/usr')]
    names = sorted({c for cs in candidates.values() for c in cs})
    out = subprocess.run(['dpkg', '-S', *names], capture_output=True, text=True).stdout if names else ''
    found = {}
    for line in out.splitlines():
        pkgs, _, file = line.partition(': ')
        found.setdefault(file.strip(), pkgs.split(',')[0].split(':')[0].strip())
    return {path: next((found[c] for c in cs if c in found), None) for path, cs in candidates.items()}


def everywhere(pkg):
    r = subprocess.run(['dpkg-query', '-W', '-f=${Essential} ${Priority}', pkg], capture_output=True, text=True)
    return r.stdout.startswith('yes') or r.stdout.endswith('required')


def main():
    if not os.path.isfile('scripts/setup'):
        sys.exit('run from the source tree root')
    covered = installed_closure(setup_packages())
    modules, programs, local = {}, {}, set()
    for path, text in sources():
        if path.endswith('.py'):
            local.add(os.path.splitext(os.path.basename(path))[0])
        for many, one in IMPORT.findall(text):
            for m in (many.split(',') if many else [one]):
                modules.setdefault(m.strip(), path)
        if not path.startswith('scripts'):
            for pattern in PROGRAMS:
                for p in pattern.findall(text):
                    programs.setdefault(p, path)

    faults = []
    probe = ("import importlib.util, sys\nfor m in sys.argv[1:]:\n"
             "    try:\n        s = importlib.util.find_spec(m)\n    except Exception:\n        s = None\n"
             "    print(m, (s.origin or 'namespace') if s else '-')\n")
    wanted = sorted(m for m in modules if m not in local)
    out = subprocess.run(['/usr/bin/python3', '-c', probe, *wanted], capture_output=True, text=True,
                         cwd='/').stdout
    origins = dict(line.partition(' ')[::2] for line in out.splitlines())
    paths = {p: shutil.which(p) for p in programs}
    pkg_of = owners([o for o in origins.values() if o.startswith('/usr/lib/python3/dist-packages/')]
                    + [p for p in paths.values() if p])
    for m, origin in sorted(origins.items()):
        where = modules[m]
        if origin == '-':
            faults.append(f'Python module {m} ({where}): /usr/bin/python3 cannot import it')
        elif origin.startswith('/usr/lib/python3/dist-packages/'):
            pkg = pkg_of[origin]
            if pkg and pkg not in covered and not everywhere(pkg):
                faults.append(f'Python module {m} ({where}): package {pkg}')
        elif origin.startswith(('/usr/local/', '/root/', '/home/', '/opt/')):
            faults.append(f'Python module {m} ({where}): installed outside Debian at {origin}')
    for p, where in sorted(programs.items()):
        path = paths[p]
        if not path:
            continue  # a name that is no program here (an SQL word, a test's own helper)
        pkg = pkg_of[path]
        if pkg is None:
            faults.append(f'program {p} ({where}): {path} is from no Debian package')
        elif pkg not in covered and not everywhere(pkg):
            faults.append(f'program {p} ({where}): package {pkg}')
    if faults:
        print('scripts/setup does not install what these use:\n  ' + '\n  '.join(faults))
        return 1
    print(f'{len(modules)} Python modules and {len(programs)} program names checked')
    return 0


if __name__ == '__main__':
    sys.exit(main())
