import importlib
import sys


def _resolve_query(value):
    return value


def _resolve_endpoint_url(value):
    return value


def resolve(name, value):
    return getattr(sys.modules[__name__], "_resolve_%s" % name)(value)


def visit_name(node):
    return node


def dispatch(node, kind):
    return getattr(importlib.import_module("app.resolve"), f"visit_{kind}")(node)


def handle_click(event):
    return event


def on(event):
    return hasattr(sys.modules[__name__], "handle_" + event)


def _private_helper():
    return None


def private(name):
    return getattr(sys.modules[__name__], "_" + name)
