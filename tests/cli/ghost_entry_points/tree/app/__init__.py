from app.resolve import resolve, dispatch, on, private
