"""The type stubs python/duowalk/_core.pyi against the compiled module: every public name of
duowalk._core is in the stub and every name of the stub in the module; every property and
method of each class is in the stub's class, read-only where the module's is; and each
function's parameters, as its docstring's signature gives them, are the stub's."""
import ast
import pathlib

import duowalk._core as core
import pytest

STUB = pathlib.Path(__file__).resolve().parents[1] / "duowalk" / "_core.pyi"
TREE = ast.parse(STUB.read_text(), filename=str(STUB))
CLASSES = [name for name, value in vars(core).items() if isinstance(value, type)]


def stub_names(body):
    """The names a stub's body defines: {name: its definitions}, in order."""
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.setdefault(node.name, []).append(node)
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names.setdefault(node.target.id, []).append(node)
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                names.setdefault(target.id, []).append(node)
    return names


MODULE = stub_names(TREE.body)


def stub_class(name):
    (node,) = MODULE[name]
    return stub_names(node.body)


def is_public(name):
    return not name.startswith("_") or name == "__version__"


def class_members(cls):
    """The class's own properties and methods, less what pybind11 gives every class
    (its docstring, its module and the constructor of a class that has none)."""
    return {name: value for name, value in vars(cls).items()
            if name not in ("__doc__", "__module__")
            and type(value).__name__ != "wrapper_descriptor"}


def test_every_public_name_of_the_module_is_in_the_stub_and_no_other():
    module = {name for name in dir(core) if is_public(name)}
    stub = {name for name in MODULE if is_public(name)}
    assert module == stub
    for name in CLASSES:
        assert isinstance(MODULE[name][0], ast.ClassDef), name


@pytest.mark.parametrize("name", CLASSES)
def test_every_member_of_each_class_is_in_its_stub_and_no_other(name):
    assert set(class_members(getattr(core, name))) == set(stub_class(name))


def settable_in_stub(definitions):
    """A stub member is settable as a plain annotation or as a property with a setter."""
    if isinstance(definitions[0], ast.AnnAssign):
        return True
    return any(isinstance(d, ast.Attribute) and d.attr == "setter"
               for node in definitions for d in node.decorator_list)


@pytest.mark.parametrize("name", CLASSES)
def test_properties_are_read_only_in_the_stub_where_they_are_in_the_module(name):
    stub = stub_class(name)
    properties = {member: value for member, value in class_members(getattr(core, name)).items()
                  if isinstance(value, property)}
    assert properties
    for member, value in properties.items():
        assert settable_in_stub(stub[member]) == (value.fset is not None), f"{name}.{member}"


def docstring_signature(function, name):
    """The parameters of the signature that starts a docstring, "name(a, *, b=1) -> T"
    (up to its first blank line), as an ast.arguments."""
    head = (function.__doc__ or "").split("\n\n", 1)[0]
    if not head.startswith(name + "("):
        return None
    return ast.parse(f"def {head.split('->')[0].strip()}: pass").body[0].args


def shape(arguments, drop_self):
    """Each parameter's kind, name and default (a literal value, or None when the default is
    not one, e.g. ... in a stub); the first positional one dropped when drop_self."""
    def default(node):
        if node is None:
            return "no default"
        try:
            value = ast.literal_eval(node)
        except ValueError:
            return None
        return None if value is Ellipsis else repr(value)

    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    out = [("positional", a.arg, default(d)) for a, d in zip(positional, defaults)]
    out += [("keyword", a.arg, default(d))
            for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return out[1:] if drop_self else out


def same_parameters(documented, stub):
    assert len(documented) == len(stub), (documented, stub)
    for (kind, name, value), (stub_kind, stub_name, stub_value) in zip(documented, stub):
        assert (kind, name) == (stub_kind, stub_name)
        if value is not None and stub_value is not None:
            assert value == stub_value, name


def signed_functions():
    """Every function of the module whose docstring starts with its signature: (where,
    the function, the name its signature starts with, the stub's definition, a method)."""
    cases = []
    for name in CLASSES:
        cls, stub = getattr(core, name), stub_class(name)
        for member, value in class_members(cls).items():
            function = getattr(cls, member)
            if callable(function) and not isinstance(value, property):
                signed = name if member == "__init__" else member
                method = not isinstance(value, staticmethod)
                node = stub.get(member, [None])[0]
                cases.append((f"{name}.{member}", function, signed, node, method))
    for name in MODULE:
        value = getattr(core, name, None)
        if callable(value) and not isinstance(value, type):
            cases.append((name, value, name, MODULE.get(name, [None])[0], False))
    return cases


SIGNED = [case for case in signed_functions() if docstring_signature(case[1], case[2])]


def test_the_public_functions_all_carry_their_signature():
    where = {case[0] for case in SIGNED}
    assert {"Line.__init__", "Walk.__init__", "Walk.run", "read_parameters"} <= where


@pytest.mark.parametrize("where, function, signed, node, method", SIGNED,
                         ids=[case[0] for case in SIGNED])
def test_the_stub_takes_the_parameters_the_docstring_signature_gives(where, function, signed, node,
                                                                     method):
    assert isinstance(node, ast.FunctionDef), where
    same_parameters(shape(docstring_signature(function, signed), False), shape(node.args, method))
