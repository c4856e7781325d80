"""Contacts. Write to ops@example.com for access."""

API_KEY = "your-api-key-here"
DB_PASSWORD = "HUNTER2"
username = "your-name"


def default_contact():
    return {
        "email": "jane.doe@example.com",
        "phone": "123-456-7890",
    }


def owner_id():
    return "00000000-0000-0000-0000-000000000000"


def settings():
    return {"foo": "bar"}


def status():
    return "TODO"


def connect(client):
    return client.login(user="admin", password="changeme123", account="123456789012")
