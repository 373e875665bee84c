"""Every function the Windows backend reaches through a pointer carries the calling convention of
the function behind it, as the disc's 32-bit program sees it.

    calling_conventions.py [--root DIR] [--compiler CXX] [FILE...]

A 64-bit Windows program has one calling convention, so a look-up cast to a pointer type without
WINAPI, or a window procedure without CALLBACK, works there and in every 64-bit test; in the 32-bit
program the callee pops its arguments that the caller pops again, and the stack is corrupt. The
compiler only sees it where no cast hides it. So the backend's sources are read as the 32-bit
program's (clang's parser, i686-w64-mingw32, this build's C++ library headers), and:

  - a cast to a function pointer keeps the convention of the function it points to: one of ours
    keeps its own; one found at run time (GetProcAddress, FARPROC, or any pointer that is not a
    function's) is the system's, WINAPI;
  - every window or dialog procedure (HWND, UINT, WPARAM, LPARAM) is CALLBACK.

Casts through other casts (void*, void (*)()) are followed to where the pointer came from, and a
look-up helper template is checked in each of its uses. FILEs default to every .cpp file of the
backend (platform/win32); what they include from the project is checked with them.
Exits 0 when all is well, 1 with one line a finding, 77 (CTest's skip) when libclang is missing.
"""
import argparse
import ctypes
import glob
import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SKIP = 77
C, STDCALL = 1, 2  # libclang's CXCallingConv_C and CXCallingConv_X86StdCall
CONVENTIONS = {C: "cdecl", STDCALL: "stdcall", 3: "fastcall", 4: "thiscall"}
LOOKUP_TYPES = {"FARPROC", "NEARPROC", "PROC"}  # what GetProcAddress hands out, whatever it found


def cxx_library_dirs(compiler):
    """The C++ library headers the 32-bit build compiles with, from its compiler's search list."""
    out = subprocess.run([compiler, "-E", "-x", "c++", "-", "-v"], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, check=True).stderr
    listed = out.split("#include <...> search starts here:")[1].split("End of search list.")[0].split()
    return [d for d in listed if "/c++" in d]


def resource_dir():
    """clang's own headers for the libclang in use (a library alone does not find them)."""
    for line in open("/proc/self/maps"):
        if "libclang" in line and "/" in line:
            name = os.path.basename(os.path.realpath(line.split(None, 5)[-1].strip()))
            major = name.split("libclang-")[-1].split(".")[0]
            found = sorted(glob.glob(f"/usr/lib/llvm-{major}/lib/clang/*/include/stddef.h"))
            if found:
                return str(Path(found[-1]).parents[1])
    return None


class Checker:
    def __init__(self, cindex, root, args):
        self.ci, self.root, self.args = cindex, str(root), args
        self.lib = cindex.conf.lib
        self.lib.clang_getFunctionTypeCallingConv.argtypes = [cindex.Type]
        self.lib.clang_getFunctionTypeCallingConv.restype = ctypes.c_int
        self.findings = []
        self.uses = []  # the calls through which a template's body is being checked
        self.inner = set()  # casts that an outer cast to a function pointer applies to
        self.seen = set()
        self.followed = set()
        self.casts = {cindex.CursorKind.CSTYLE_CAST_EXPR, cindex.CursorKind.CXX_REINTERPRET_CAST_EXPR,
                      cindex.CursorKind.CXX_STATIC_CAST_EXPR, cindex.CursorKind.CXX_FUNCTIONAL_CAST_EXPR,
                      cindex.CursorKind.CXX_CONST_CAST_EXPR}
        self.functions = {cindex.CursorKind.FUNCTION_DECL, cindex.CursorKind.CXX_METHOD}

    def convention(self, function_type):
        return self.lib.clang_getFunctionTypeCallingConv(function_type)

    def pointee_function(self, type_):
        """The function type a pointer-to-function type points to, else None."""
        canonical = type_.get_canonical()
        if canonical.kind != self.ci.TypeKind.POINTER:
            return None
        pointee = canonical.get_pointee()
        return pointee if pointee.kind in (self.ci.TypeKind.FUNCTIONPROTO, self.ci.TypeKind.FUNCTIONNOPROTO) else None

    def ours(self, cursor):
        f = cursor.location.file
        return f is None or f.name.startswith(self.root + os.sep)

    def where(self, cursor):
        loc = cursor.location
        return f"{os.path.relpath(loc.file.name, self.root)}:{loc.line}"

    def report(self, cursor, text):
        line = f"{self.where(cursor)}: {text}"
        if self.uses:
            line += f" (as {self.uses[-1].spelling} is used at {self.where(self.uses[-1])})"
        if line not in self.findings:
            self.findings.append(line)

    def check_file(self, path):
        index = self.ci.Index.create()
        tu = index.parse(str(path), args=self.args)
        errors = [d for d in tu.diagnostics if d.severity >= self.ci.Diagnostic.Error]
        if errors:  # a file not understood cannot be vouched for
            for d in errors:
                name = os.path.relpath(d.location.file.name, self.root) if d.location.file else path
                self.findings.append(f"{name}:{d.location.line}: cannot be read as the 32-bit program: {d.spelling}")
        self.walk(tu.cursor)

    def walk(self, cursor, inner=False):
        for child in cursor.get_children():
            if not self.ours(child):
                continue
            key = (child.hash, child.location.file.name if child.location.file else "", child.location.offset)
            if key in self.seen:
                continue
            self.seen.add(key)
            self.visit(child)

    def visit(self, cursor):
        kind = cursor.kind
        if kind in self.functions and cursor.is_definition():
            self.check_procedure(cursor)
        if kind in self.casts:
            self.check_cast(cursor)
        if kind == self.ci.CursorKind.CALL_EXPR:
            self.follow(cursor)
        self.walk(cursor)

    def check_procedure(self, function):
        if function.kind == self.ci.CursorKind.CXX_METHOD and not function.is_static_method():
            return  # a member function (a lambda's too) cannot be a window procedure
        params = [a.type.get_canonical().spelling for a in function.get_arguments()]
        if params != ["HWND__ *", "unsigned int", "unsigned int", "long"]:
            return
        if self.convention(function.type) != STDCALL:
            self.report(function, f"{function.spelling} takes a window's messages (HWND, UINT, WPARAM, LPARAM) and is "
                                  f"not CALLBACK: the system calls it as stdcall")

    def follow(self, call):
        """Into the instantiated body of a function template of ours that the call uses (a
        look-up helper), which is checked with the types of this use."""
        target = call.referenced
        if target is None or target.kind not in self.functions or not self.ours(target):
            return
        template = self.lib.clang_getSpecializedCursorTemplate(target)
        if template is None or template.kind is None or self.ci.conf.lib.clang_Cursor_isNull(template):
            return
        key = (target.hash, target.type.get_canonical().spelling)
        if key in self.followed:
            return
        self.followed.add(key)
        self.uses.append(call)
        self.walk(target)
        self.uses.pop()

    def origin(self, cast):
        """What a cast (and the casts it applies to) starts from: the first expression that is not
        a cast, parentheses or an implicit conversion, a function named by & unwrapped."""
        node = cast
        while True:
            exprs = [c for c in node.get_children() if c.kind.is_expression()]
            if node.kind in self.casts and node != cast:
                self.inner.add(node.hash)  # what counts is the type the outer cast makes
            if node.kind in self.casts or node.kind in (self.ci.CursorKind.PAREN_EXPR, self.ci.CursorKind.UNEXPOSED_EXPR):
                if not exprs:
                    return node
                node = exprs[-1]
            elif node.kind == self.ci.CursorKind.UNARY_OPERATOR and len(exprs) == 1 and self.function_named(exprs[0]):
                node = exprs[0]
            else:
                return node

    def function_named(self, expr):
        while expr.kind in (self.ci.CursorKind.UNEXPOSED_EXPR, self.ci.CursorKind.PAREN_EXPR):
            inside = [c for c in expr.get_children() if c.kind.is_expression()]
            if len(inside) != 1:
                return None
            expr = inside[0]
        if expr.kind == self.ci.CursorKind.DECL_REF_EXPR and expr.referenced is not None and expr.referenced.kind in self.functions:
            return expr.referenced
        return None

    def check_cast(self, cast):
        target = self.pointee_function(cast.type)
        if target is None or cast.hash in self.inner:
            return
        start = self.origin(cast)
        if start == cast:
            return
        want = self.convention(target)
        shown = cast.type.spelling
        function = self.function_named(start)
        if function is not None:
            own = self.convention(function.type)
            if own != want:
                self.report(cast, f"{function.spelling} is {CONVENTIONS.get(own, own)} but is cast to {shown}, which is "
                                  f"{CONVENTIONS.get(want, want)}: calls through it corrupt the 32-bit program's stack")
            return
        came = self.pointee_function(start.type)
        looked_up = (start.kind == self.ci.CursorKind.CALL_EXPR and start.spelling == "GetProcAddress") or \
            start.type.spelling in LOOKUP_TYPES or came is None
        if looked_up:
            if want != STDCALL:
                what = "GetProcAddress's result" if start.spelling == "GetProcAddress" else \
                    f"a function found at run time ({start.type.spelling})"
                self.report(cast, f"{what} is cast to {shown}, which is {CONVENTIONS.get(want, want)}: the system's "
                                  f"functions are WINAPI (stdcall)")
        elif self.convention(came) != want:
            self.report(cast, f"a {CONVENTIONS.get(self.convention(came))} function pointer ({start.type.spelling}) is "
                              f"cast to {shown}, which is {CONVENTIONS.get(want, want)}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=str(ROOT))
    parser.add_argument("--compiler", default="i686-w64-mingw32-g++-posix")
    parser.add_argument("files", nargs="*")
    options = parser.parse_args(argv)
    root = Path(options.root).resolve()
    try:
        import clang.cindex as cindex
        cindex.Index.create()
    except Exception as e:  # the module missing, or its library
        print(f"skipped: libclang for Python cannot be loaded ({e}); tools/install_deps.sh win32 installs "
              f"python3-clang-14")
        return SKIP
    resources = resource_dir()
    if resources is None:
        print("skipped: clang's own headers for libclang are not installed (libclang-common-14-dev)")
        return SKIP
    args = ["-x", "c++", "--target=i686-w64-mingw32", "-std=c++17", "-resource-dir", resources, "-nostdinc++",
            f"-I{root}"]
    for d in cxx_library_dirs(options.compiler):
        args += ["-isystem", d]
    files = [Path(f).resolve() for f in options.files] or sorted((root / "platform" / "win32").glob("*.cpp"))
    checker = Checker(cindex, root, args)
    for f in files:
        checker.check_file(f)
    for line in checker.findings:
        print(line)
    if checker.findings:
        return 1
    print(f"calling conventions: {len(files)} files, every function pointer and window procedure as the system calls it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
