from auth import verify_tokn


@requires_auth
def delete_account(user):
    user.delete()


@login_required()
def profile(request):
    check_tenant(request)
    verify_token(request.token)
    return sanitize_input(request.body)


def update(request, validate_token):
    validate_token(request.token)
    auth.validate_user(request)
    return request


try:
    pass
except ValueError as sanitize:
    sanitize(None)
