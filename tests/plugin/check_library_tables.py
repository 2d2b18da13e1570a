#!/usr/bin/env python3
"""Checks the built plug-in's tables: exactly the names of exports.def are exported, and a DLL
imports only Windows system libraries (no libstdc++, libgcc or winpthread DLLs)."""
import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "msvcrt.dll", "advapi32.dll", "ws2_32.dll", "crypt32.dll", "bcrypt.dll",
    "shell32.dll", "secur32.dll", "user32.dll", "ole32.dll", "ntdll.dll", "iphlpapi.dll",
    "wldap32.dll", "normaliz.dll", "shlwapi.dll",
}


def def_names(path):
    names = []
    for line in open(path, encoding="ascii"):
        match = re.match(r"^\s+([A-Za-z]+) = [A-Za-z]+@\d+\s*$", line)
        if match:
            names.append(match.group(1))
    return names


def pe_tables(objdump, library):
    text = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                          text=True).stdout
    imports = [m.lower() for m in re.findall(r"DLL Name: (\S+)", text)]
    exports = []
    in_table = False
    for line in text.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            match = re.match(r"^\s+\[\s*\d+\]\s+(\S+)", line)
            if not match:
                break
            exports.append(match.group(1))
    return exports, imports


def elf_exports(library):
    text = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                          capture_output=True, text=True).stdout
    return [line.split()[-1] for line in text.splitlines() if line.split()[1:2] == ["T"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--def", dest="deffile", required=True)
    parser.add_argument("--objdump")
    parser.add_argument("library")
    args = parser.parse_args()
    expected = sorted(def_names(args.deffile))
    failures = []
    if len(expected) != 37:
        failures.append(f"exports.def lists {len(expected)} names, not 37")
    if args.objdump:
        exports, imports = pe_tables(args.objdump, args.library)
        foreign = [dll for dll in imports if dll not in SYSTEM_DLLS]
        if foreign:
            failures.append("imports non-system DLLs: " + ", ".join(foreign))
        decorated = [name for name in exports if "@" in name or name.startswith("_")]
        if decorated:
            failures.append("decorated export names: " + ", ".join(decorated))
    else:
        exports = elf_exports(args.library)
    if sorted(exports) != expected:
        failures.append(f"exports differ: extra {sorted(set(exports) - set(expected))}, "
                        f"missing {sorted(set(expected) - set(exports))}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(exports)} exports checked" + ("" if not args.objdump else
                                                 f", imports: {', '.join(sorted(imports))}"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
