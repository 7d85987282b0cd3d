#!/usr/bin/env python3
"""Fails when a name in src/ breaks the naming rules in .clang-tidy (local variables begin lower-case)
or a function there runs over the line limit set there.

Usage: check-names.py <build folder> [jobs]. It reads the build folder's compile database and the moc
output, so it runs after that folder's libraries have been built.

Most of clang-tidy's time goes into Qt's headers, once per translation unit, so each library is checked
as one unit that includes all of its sources. A library whose sources clash when read together (two
helpers of one name in different files) falls back to the build's own batches.
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def clean_arguments(args, pch_header):
    """The build's command without what clang cannot read or need not do: GCC's precompiled header
    (the header is read as text, or through clang's own), the output, sanitizers and warnings."""
    out, i = [], 0
    while i < len(args):
        a = args[i]
        if a == '-include' and args[i + 1].endswith('kv_pch.dir/cmake_pch.hxx'):
            out += ['-include', pch_header]
            i += 2
            continue
        if a in ('-o', '-MF', '-MT', '-MQ'):
            i += 2
            continue
        if a.startswith(('-W', '-fsanitize', '-fno-sanitize', '-g', '-fno-omit-frame-pointer')):
            i += 1
            continue
        out.append(a)
        i += 1
    return out + ['-w']


def target_of(entry):
    """The build target a compile database entry belongs to (the CMake 'kv_x.dir' folder)."""
    for text in (entry['file'], entry.get('output', ''), entry.get('command', '')):
        m = re.search(r'/([^/\s]+)\.dir/', text)
        if m:
            return m.group(1)
    return entry['file']


def build_pch(pch_entry, header, work):
    """A clang precompiled header beside the shared header: clang takes it up by itself when the
    header is included. Only the clang of clang-tidy's own version can build one it reads."""
    version = re.search(r'version (\d+)', subprocess.run(['clang-tidy', '--version'], capture_output=True,
                                                         text=True).stdout)
    clang = version and shutil.which('clang++-' + version.group(1))
    pch = header + '.pch'
    if os.path.exists(pch):
        os.remove(pch)
    if not clang or not pch_entry:
        return
    args, i = [], 1
    while i < len(pch_entry):
        if pch_entry[i] in ('-include', '-x'):
            i += 2
            continue
        if pch_entry[i] != '-c' and not pch_entry[i].endswith('.cxx'):
            args.append(pch_entry[i])
        i += 1
    # Without it the check is only slower.
    if subprocess.run([clang] + args + ['-x', 'c++-header', header, '-o', pch], cwd=work).returncode != 0:
        if os.path.exists(pch):
            os.remove(pch)


def main():
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    work = os.path.join(build, 'namecheck')
    os.makedirs(work, exist_ok=True)
    header = os.path.join(work, 'kv_pch.h')

    groups, pch_entry, pch_source = {}, None, None
    with open(os.path.join(build, 'compile_commands.json')) as f:
        database = json.load(f)
    for e in database:
        args = e['arguments'] if 'arguments' in e else shlex.split(e['command'])
        path = e['file']
        if path.endswith('cmake_pch.hxx.cxx') and '/kv_pch.dir/' in path:
            pch_entry = clean_arguments(args, header)
            pch_source = os.path.join(os.path.dirname(path), 'cmake_pch.hxx')
            continue
        batch = path.startswith(os.path.join(build, 'src') + '/') and '/Unity/' in path
        if not batch and not path.startswith(os.path.join(ROOT, 'src') + '/'):
            continue
        entry = {'directory': e['directory'], 'file': path, 'arguments': clean_arguments(args, header)}
        groups.setdefault(target_of(e), []).append(entry)
    if pch_source:
        shutil.copyfile(pch_source, header)
    else:
        open(header, 'w').close()

    # One unit per library; its members stay in the database for the fallback.
    entries, units = [], []
    for target, members in groups.items():
        entries += members
        if len(members) == 1:
            units.append((members[0]['file'], []))
            continue
        merged = os.path.join(work, target + '.cxx')
        with open(merged, 'w') as f:
            f.write(''.join('#include "%s"\n' % m['file'] for m in members))
        first = members[0]
        entries.append({'directory': first['directory'], 'file': merged,
                        'arguments': [merged if a == first['file'] else a for a in first['arguments']]})
        units.append((merged, [m['file'] for m in members]))
    with open(os.path.join(work, 'compile_commands.json'), 'w') as f:
        json.dump(entries, f, indent=1)
    build_pch(pch_entry, header, work)

    def tidy(path):
        run = subprocess.run(['clang-tidy', '-p', work, '--quiet', '--header-filter=^' + re.escape(ROOT + '/src/'),
                              path], capture_output=True, text=True)
        lines = (run.stdout + run.stderr).splitlines()
        return run.returncode, lines, [l for l in lines if re.search(r': (warning|error):', l)]

    found, failed = set(), []
    # Largest units first, so that two cores finish together.
    units.sort(key=lambda u: -len(u[1]))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        pending = {pool.submit(tidy, path): (path, members) for path, members in units}
        while pending:
            done, _ = concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                path, members = pending.pop(future)
                code, lines, diagnostics = future.result()
                if members and (code != 0 or any(': error:' in d for d in diagnostics)):
                    for m in members:
                        pending[pool.submit(tidy, m)] = (m, [])
                    continue
                if code != 0 and not diagnostics:
                    failed.append((path, lines[-20:]))
                found.update(diagnostics)

    for path, tail in failed:
        print('\n'.join(tail))
        print('clang-tidy failed on ' + path)
    for line in sorted(found):
        print(line.replace(ROOT + '/', ''))
    if found:
        print('Names or functions that break the rules in .clang-tidy (local variables begin lower-case; '
              'no function over 100 lines).')
    return 1 if found or failed else 0


if __name__ == '__main__':
    sys.exit(main())
