API_KEY = "your-api-key-here"


def default_contact():
    return {"email": "jane.doe@example.com", "phone": "123-456-7890"}
