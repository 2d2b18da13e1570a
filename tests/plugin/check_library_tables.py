#!/usr/bin/env python3
"""Checks the built plug-in's tables: exactly the names of exports.def are exported, and a DLL
imports only Windows system libraries (no libstdc++, libgcc or winpthread DLLs), each function
one that the oldest supported Windows has, which its PE header names. Without --def, a Windows
program's imports and header alone (kalvor-host.exe)."""
import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "msvcrt.dll", "advapi32.dll", "ws2_32.dll", "crypt32.dll", "bcrypt.dll",
    "shell32.dll", "secur32.dll", "user32.dll", "ole32.dll", "ntdll.dll", "iphlpapi.dll",
    "wldap32.dll", "normaliz.dll", "shlwapi.dll",
}


# The oldest Windows the programs support (README, cmake/WindowsTarget.cmake): Vista.
MINIMUM = (6, 0)
MINIMUM_NAME = "Windows Vista"

# Every function the programs import, by the Windows version that first has it: 5.1 is XP (or
# older), 6.0 Vista. A new import fails the check until it is added here with its version. The
# newer ones are those a runtime built for a later Windows reaches for first.
KNOWN_IMPORTS = {
    (5, 1): {
        "kernel32.dll": """
            AddVectoredExceptionHandler CloseHandle CompareStringW CreateEventA CreateFileA CreateFileW
            CreateSemaphoreA CreateThread CreateToolhelp32Snapshot DeleteCriticalSection
            DuplicateHandle EnterCriticalSection FileTimeToSystemTime FindResourceW FormatMessageA
            FormatMessageW FreeLibrary FreeLibraryAndExitThread GetCurrentProcess
            GetConsoleMode GetCurrentProcessId GetCurrentThread GetCurrentThreadId
            GetEnvironmentVariableA
            GetEnvironmentVariableW GetFileSizeEx GetHandleInformation GetLastError GetLocaleInfoW GetModuleHandleA
            GetModuleFileNameW GetModuleHandleExW GetModuleHandleW GetProcAddress
            GetProcessAffinityMask
            GetProcessTimes GetStartupInfoA GetStartupInfoW GetStdHandle GetSystemDirectoryA GetSystemTimeAdjustment
            GetSystemTimeAsFileTime GetThreadContext GetThreadPriority GetThreadTimes GetTickCount
            InitializeCriticalSection IsDBCSLeadByteEx IsDebuggerPresent LeaveCriticalSection
            LoadLibraryA LoadLibraryW LoadResource LocalFree LockResource MoveFileExA
            MultiByteToWideChar OpenProcess
            OutputDebugStringA Process32FirstW Process32NextW QueryPerformanceCounter
            QueryPerformanceFrequency RaiseException ReadConsoleW ReadFile ReleaseSemaphore
            RemoveVectoredExceptionHandler ResetEvent ResumeThread SetConsoleCtrlHandler SetConsoleMode SetEvent
            SetLastError SetProcessAffinityMask SetSystemTime SetThreadContext SetThreadPriority
            SetUnhandledExceptionFilter SizeofResource Sleep SleepEx SuspendThread TlsAlloc
            TlsGetValue
            TlsSetValue TryEnterCriticalSection VerSetConditionMask VerifyVersionInfoW
            VirtualProtect VirtualQuery WaitForMultipleObjects WaitForSingleObject
            WaitForSingleObjectEx WideCharToMultiByte WriteConsoleW WriteFile""",
        "advapi32.dll": """
            CryptAcquireContextA CryptCreateHash CryptDestroyHash CryptGetHashParam CryptHashData
            CryptReleaseContext RegCloseKey RegCreateKeyExW RegDeleteValueW RegOpenKeyExW
            RegQueryValueExW RegSetValueExW""",
        "crypt32.dll": """
            CertAddCertificateContextToStore CertCloseStore CertCreateCertificateChainEngine
            CertEnumCertificatesInStore CertFindCertificateInStore CertFindExtension
            CertFreeCertificateChain CertFreeCertificateChainEngine CertFreeCertificateContext
            CertGetCertificateChain CertGetNameStringA CertOpenStore
            CertVerifyCertificateChainPolicy CryptDecodeObjectEx CryptProtectData CryptQueryObject
            CryptUnprotectData
            CryptStringToBinaryA PFXImportCertStore""",
        "secur32.dll": "QueryContextAttributesW",
        "shell32.dll": "ShellExecuteW",
        "ws2_32.dll": """
            WSACleanup WSACloseEvent WSACreateEvent WSAEnumNetworkEvents WSAEventSelect
            WSAGetLastError WSAIoctl WSAResetEvent WSASetEvent WSASetLastError WSAStartup
            WSAWaitForMultipleEvents __WSAFDIsSet accept bind closesocket connect freeaddrinfo
            getaddrinfo getpeername getsockname getsockopt htonl htons ioctlsocket listen ntohs
            recv select send setsockopt socket""",
        "msvcrt.dll": """
            __getmainargs __initenv __mb_cur_max __p__acmdln __p__commode __p__fmode __p__wcmdln
            __wgetmainargs __winitenv
            __set_app_type __setusermatherr _access _amsg_exit _assert _beginthreadex _cexit
            _close _endthreadex _errno _exit _fdopen _filelengthi64 _fileno _fstat64 _fstati64
            _initterm _iob _lock _lseeki64 _onexit _open _read _setjmp3 _stati64 _strdup
            _sys_errlist _sys_nerr _ultoa _unlink _unlock _wfopen _write abort atoi calloc exit
            fclose feof ferror fflush fgetpos fgets fopen fprintf fputc fputs fread free fseek
            fsetpos ftell fwrite getc getchar getwc gmtime islower isspace isupper iswctype isxdigit
            localeconv longjmp malloc memchr memcmp memcpy memmove memset printf putc putwc qsort
            realloc setlocale setvbuf signal strchr strcmp strcoll strcpy strcspn strerror
            strftime strlen strncmp strncpy strpbrk strrchr strspn strstr strtol strtoul strxfrm
            time tolower towlower towupper ungetc ungetwc vfprintf wcscoll wcsftime wcslen
            wcstombs wcsxfrm""",
    },
    (6, 0): {
        "kernel32.dll": """
            AcquireSRWLockExclusive GetTickCount64 InitializeCriticalSectionEx
            ReleaseSRWLockExclusive""",
        "advapi32.dll": "RegGetValueW",
        "bcrypt.dll": "BCryptGenRandom",
        "ws2_32.dll": "inet_ntop inet_pton",
    },
    (6, 1): {"kernel32.dll": "TryAcquireSRWLockExclusive TryAcquireSRWLockShared"},
    (6, 2): {"kernel32.dll": "CreateFile2 GetSystemTimePreciseAsFileTime"},
    (10, 0): {"kernel32.dll": "GetThreadDescription SetThreadDescription"},
}


def version_of(dll, name):
    for version, dlls in sorted(KNOWN_IMPORTS.items()):
        if name in dlls.get(dll, "").split():
            return version
    return None


def version_text(version):
    return "%d.%d" % version


def check_windows_version(header, imports):
    """Failures: a header that does not name the minimum, imports the minimum does not have."""
    failures = []
    for field in ("OSystem", "Subsystem"):
        stated = tuple(header.get(part + field + "Version", -1) for part in ("Major", "Minor"))
        if stated != MINIMUM:
            failures.append("PE header Major/Minor%sVersion is %s, not %s (%s)" % (
                field, version_text(stated), version_text(MINIMUM), MINIMUM_NAME))
    for dll, name in imports:
        version = version_of(dll, name)
        if version is None:
            failures.append("%s!%s is not in KNOWN_IMPORTS: add it with the Windows version "
                            "that first has it" % (dll, name))
        elif version > MINIMUM:
            failures.append("%s!%s needs Windows %s, newer than %s" % (
                dll, name, version_text(version), MINIMUM_NAME))
    return failures


def def_names(path):
    names = []
    for line in open(path, encoding="ascii"):
        match = re.match(r"^\s+([A-Za-z]+) = [A-Za-z]+@\d+\s*$", line)
        if match:
            names.append(match.group(1))
    return names


def pe_tables(objdump, library):
    """Exports, imported DLLs, (dll, function) imports and the header's version fields."""
    text = subprocess.run([objdump, "-p", library], check=True, capture_output=True,
                          text=True).stdout
    imports = [m.lower() for m in re.findall(r"DLL Name: (\S+)", text)]
    functions = []
    header = {}
    exports = []
    in_table = False
    dll = None
    for line in text.splitlines():
        match = re.match(r"^(Major|Minor)(OSystem|Subsystem)Version\s+(\d+)\s*$", line)
        if match:
            header[match.group(1) + match.group(2) + "Version"] = int(match.group(3))
        match = re.match(r"^\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1).lower()
            continue
        if dll:
            # "vma  hint  name" rows; anything else ends the DLL's list.
            match = re.match(r"^\s+[0-9a-f]+\s+\d+\s+(\S+)\s*$", line)
            if match:
                functions.append((dll, match.group(1)))
            elif line.strip() and not line.strip().startswith("vma:"):
                dll = None
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            match = re.match(r"^\s+\[\s*\d+\]\s+(\S+)", line)
            if not match:
                in_table = False
                continue
            exports.append(match.group(1))
    return exports, imports, functions, header


def elf_exports(library):
    text = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                          capture_output=True, text=True).stdout
    return [line.split()[-1] for line in text.splitlines() if line.split()[1:2] == ["T"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--def", dest="deffile")
    parser.add_argument("--objdump")
    parser.add_argument("library")
    args = parser.parse_args()
    if not args.deffile and not args.objdump:
        parser.error("without --def, --objdump is needed")
    expected = sorted(def_names(args.deffile)) if args.deffile else None
    failures = []
    if expected is not None and len(expected) != 37:
        failures.append(f"exports.def lists {len(expected)} names, not 37")
    if args.objdump:
        exports, imports, functions, header = pe_tables(args.objdump, args.library)
        foreign = [dll for dll in imports if dll not in SYSTEM_DLLS]
        if foreign:
            failures.append("imports non-system DLLs: " + ", ".join(foreign))
        if not functions:
            failures.append("no imported functions found in objdump's output")
        failures += check_windows_version(header, functions)
        decorated = [name for name in exports if "@" in name or name.startswith("_")]
        if decorated:
            failures.append("decorated export names: " + ", ".join(decorated))
    else:
        exports = elf_exports(args.library)
    if expected is not None and sorted(exports) != expected:
        failures.append(f"exports differ: extra {sorted(set(exports) - set(expected))}, "
                        f"missing {sorted(set(expected) - set(exports))}")
    for failure in failures:
        print("FAIL:", failure)
    summary = f"{len(exports)} exports checked" if expected is not None else "exports not checked"
    if args.objdump:
        summary += (f", {len(functions)} functions imported from {', '.join(sorted(imports))}, "
                    f"against {MINIMUM_NAME} ({version_text(MINIMUM)})")
    print(summary)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
